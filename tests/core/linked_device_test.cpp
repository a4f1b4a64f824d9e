/*
 * Tests how a device record is saved as the linked phone, rebuilt from the three stored settings,
 * refused when it is incomplete, and cleared. The fixture puts a recording in-memory defaults
 * store in place for the test's lifetime. It also observes the configuration's update
 * notification, so each test can check which settings were written, in order, and which were read.
 * store() seeds the settings and then empties both logs, so assertions see only what the code
 * under test does.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "core/ios_device.h"
#include "platform/defaults/preferences.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/simulated/defaults/memory_user_defaults.h"
#include "tests/support/test_support.h"

namespace {

// The simulated database, noting which settings are read.
class ReadRecordingDefaults : public platform::MemoryUserDefaults {
public:
    // Records the key minus as many leading characters as stored_key("") has, so the log holds
    // bare setting names comparable with kAllThree, then delegates the actual read.
    platform::Value read(const std::string& key) const override {
        reads.push_back(key.substr(platform::Preferences::stored_key("").size()));
        return MemoryUserDefaults::read(key);
    }
    // Mutable because read() is const; every read appends here, and tests clear it before the step
    // they measure.
    mutable std::vector<std::string> reads;
};

using Text = std::optional<std::string>;

// Members are initialised in declaration order, so the recording store exists before scoped takes
// it and before the observer starts appending to written.
class LinkedDeviceTest : public testing_support::VirtualTimeTest {
protected:
    LinkedDeviceTest()
        : defaults(std::make_shared<ReadRecordingDefaults>()),
          scoped(defaults),
          observation(platform::NotificationCenter::default_center().observe(
              Configuration::DidUpdateNotification,
              [this](const platform::Notification& n) { written.push_back(std::any_cast<std::string>(n.object)); })) {}

    // Writes id, name and uid through the configuration setters, with nullopt leaving a setting
    // absent, then forgets those writes and reads so only later activity is asserted.
    void store(Text id, Text name, Text uid) {
        Configuration::set_linked_device_id(id);
        Configuration::set_linked_device_name(name);
        Configuration::set_linked_device_uid(uid);
        written.clear();
        defaults->reads.clear();
    }
    // Current stored values, always in the order id, name, uid.
    static std::vector<Text> stored() {
        return {Configuration::linked_device_id(), Configuration::linked_device_name(),
                Configuration::linked_device_uid()};
    }
    // A fresh record with only its three identity fields set; nothing is stored until save() is
    // called.
    static std::shared_ptr<IOSDevice> record(Text id, Text name, Text uid) {
        auto device = std::make_shared<IOSDevice>();
        device->set_identifier(id);
        device->set_name(name);
        device->set_unique_id(uid);
        return device;
    }

    std::shared_ptr<ReadRecordingDefaults> defaults;
    platform::ScopedUserDefaults scoped;
    platform::Observation observation;
    // One entry per update notification, in the order received.
    std::vector<std::string> written;
};

// Setting names in the order the tests expect them to be written and read.
const std::vector<std::string> kAllThree = {"linked_device_id", "linked_device_name", "linked_device_uid"};

}  // namespace

TEST_F(LinkedDeviceTest, SaveStoresTheRecordAsTheLinkedPhoneWhichComesBackBlankButForItsIdentity) {
    // The record's signal, charge, authorisation and the elapsed time are set only to show that
    // none of them survive the round trip through the stored settings.
    auto device = record("0A1B-PERIPHERAL", "Ada's phone", "uid-77");
    device->set_rssi(-40);
    device->set_charge(64);
    device->set_authorized(true);
    advance(2);

    device->save();
    // One notification per setting, in the order id, name, uid.
    EXPECT_EQ(written, kAllThree);
    EXPECT_EQ(stored(), (std::vector<Text>{"0A1B-PERIPHERAL", "Ada's phone", "uid-77"}));

    // Drop the reads made so far so only linked_device()'s reads are compared below.
    defaults->reads.clear();
    auto linked = IOSDevice::linked_device();
    ASSERT_TRUE(linked);
    // A new object is built from the settings, not the saved record handed back.
    EXPECT_NE(linked, device);
    EXPECT_EQ(linked->identifier(), "0A1B-PERIPHERAL");
    EXPECT_EQ(linked->name(), "Ada's phone");
    EXPECT_EQ(linked->unique_id(), "uid-77");
    EXPECT_EQ(linked->peripheral(), nullptr);
    EXPECT_EQ(linked->rssi(), -100);
    EXPECT_EQ(linked->charge(), -1);
    EXPECT_EQ(linked->timeout(), 0);
    EXPECT_FALSE(linked->authorized());
    // Three reads to see that a phone is linked, three more to build it.
    std::vector<std::string> twice = kAllThree;
    // Expected log: the three names, then the same three again, six reads in all.
    twice.insert(twice.end(), kAllThree.begin(), kAllThree.end());
    EXPECT_EQ(defaults->reads, twice);
}

// An empty string is stored as "", not as absent, so the linked phone is still built.
TEST_F(LinkedDeviceTest, AnEmptyNameCountsAsPresent) {
    record("id", "", "uid")->save();
    EXPECT_EQ(stored(), (std::vector<Text>{"id", "", "uid"}));
    auto linked = IOSDevice::linked_device();
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->name(), "");
}

// One incomplete identity; name labels the test instance and a nullopt field stands for a missing
// setting.
struct IncompleteCase {
    const char* name;
    Text id;
    Text device_name;
    Text uid;
};

// Lets gtest print the case name instead of the raw bytes of the struct.
void PrintTo(const IncompleteCase& c, std::ostream* os) {
    *os << c.name;
}

// Each single field missing, plus all three missing.
const auto kIncomplete = ::testing::Values(IncompleteCase{"no_identifier", std::nullopt, "n", "u"},
                                           IncompleteCase{"no_name", "i", std::nullopt, "u"},
                                           IncompleteCase{"no_unique_id", "i", "n", std::nullopt},
                                           IncompleteCase{"nothing", std::nullopt, std::nullopt, std::nullopt});

class LinkedDeviceIncomplete : public LinkedDeviceTest, public ::testing::WithParamInterface<IncompleteCase> {};

// Seeds complete old values so the test can prove a refused save leaves them untouched and sends
// no notification.
TEST_P(LinkedDeviceIncomplete, SaveRefusesARecordWithoutItsFullIdentityAndWritesNothing) {
    store("old-id", "old name", "old-uid");
    const auto& c = GetParam();
    try {
        record(c.id, c.device_name, c.uid)->save();
        FAIL() << "saved an incomplete record";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Should Save Only Linked Device");
    }
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(stored(), (std::vector<Text>{"old-id", "old name", "old-uid"}));
}

// Seeds the incomplete set with store(), which also clears the read log, so only linked_device()'s
// reads are compared.
TEST_P(LinkedDeviceIncomplete, NoLinkedPhoneUnlessAllThreeSettingsArePresent) {
    const auto& c = GetParam();
    store(c.id, c.device_name, c.uid);
    EXPECT_EQ(IOSDevice::linked_device(), nullptr);

    // Read in order, stopping at the first that is missing.
    std::vector<std::string> expected_reads;
    // For no_name: the id is read and present, the name is read and missing, so the loop stops
    // with {"linked_device_id", "linked_device_name"}. For nothing, only the id is read.
    for (std::size_t i = 0; i < kAllThree.size(); ++i) {
        expected_reads.push_back(kAllThree[i]);
        if (!std::vector<Text>{c.id, c.device_name, c.uid}[i]) break;
    }
    EXPECT_EQ(defaults->reads, expected_reads);
}

// Instances are named after the case, for example
// Cases/LinkedDeviceIncomplete.NoLinkedPhoneUnlessAllThreeSettingsArePresent/no_name.
INSTANTIATE_TEST_SUITE_P(Cases, LinkedDeviceIncomplete, kIncomplete,
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkedDeviceTest, ClearingForgetsTheLinkedPhone) {
    record("id", "name", "uid")->save();
    // Forget save()'s three writes so only the clear's writes are counted.
    written.clear();

    IOSDevice::clear_linked_device();
    EXPECT_EQ(written, kAllThree);
    EXPECT_EQ(stored(), (std::vector<Text>{std::nullopt, std::nullopt, std::nullopt}));
    // Clearing must remove the entries from the store itself, not leave them holding empty values.
    EXPECT_TRUE(defaults->entries().empty()) << "cleared settings leave no entries behind";
    EXPECT_EQ(IOSDevice::linked_device(), nullptr);

    IOSDevice::clear_linked_device();  // nothing linked: the same writes, no error
    // Three notifications from the first clear plus three from this one make six.
    EXPECT_EQ(written.size(), 6u);
}
