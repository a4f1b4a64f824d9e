/*
 * Checks that StoredPhoneSearch, given a stored unique identifier and a callback, listens for
 * device records posted on the default NotificationCenter. It calls back with a record only when
 * the record's identifier matches the stored one exactly and its name is already set. record()
 * builds each record and post() delivers it, so every case reaches the search through
 * notifications.
 */
#include "gui/stored_phone_search.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/bluetooth.h"

namespace {

std::shared_ptr<IOSDevice> record(std::optional<std::string> uid, std::optional<std::string> name) {
    auto device = std::make_shared<IOSDevice>();
    device->set_unique_id(std::move(uid));
    device->set_name(std::move(name));
    return device;
}

void post(const std::string& name, const std::shared_ptr<IOSDevice>& device) {
    platform::NotificationCenter::default_center().post(name, device);
}

// One case: a printable description, the notification name to post, the record's identifier and
// name, and whether the callback must fire.
struct Heard {
    const char* what;
    const std::string* notification;
    std::optional<std::string> uid;
    std::optional<std::string> name;
    bool found;
};

// Prints only the description, so gtest names a failing case by it.
void PrintTo(const Heard& heard, std::ostream* os) {
    *os << heard.what;
}

class StoredPhoneSearchTest : public ::testing::TestWithParam<Heard> {};

TEST_P(StoredPhoneSearchTest, OnlyTheStoredPhoneWithItsNameReadIsFound) {
    std::vector<std::shared_ptr<IOSDevice>> found;
    StoredPhoneSearch search("uid-ann", [&](const std::shared_ptr<IOSDevice>& r) { found.push_back(r); });
    auto heard = record(GetParam().uid, GetParam().name);
    post(*GetParam().notification, heard);
    // A match must call back exactly once; "UID-ANN" against "uid-ann" gives none, so the
    // comparison is case-sensitive.
    ASSERT_EQ(found.size(), GetParam().found ? 1u : 0u);
    if (GetParam().found) {
        EXPECT_EQ(found.front(), heard);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Records, StoredPhoneSearchTest,
    ::testing::Values(
        Heard{"its unique identifier read, name known", &Bluetooth::DidUpdateUniqueIDForDeviceNotification, "uid-ann",
              "Ann", true},
        Heard{"its name read after the identifier", &Bluetooth::DidUpdateNameForDeviceNotification, "uid-ann", "Ann",
              true},
        Heard{"its identifier read before the name", &Bluetooth::DidUpdateUniqueIDForDeviceNotification, "uid-ann",
              std::nullopt, false},
        Heard{"another phone", &Bluetooth::DidUpdateUniqueIDForDeviceNotification, "uid-bob", "Bob", false},
        Heard{"an identifier differing in case", &Bluetooth::DidUpdateUniqueIDForDeviceNotification, "UID-ANN", "Ann",
              false},
        Heard{"a name of a phone without identifier", &Bluetooth::DidUpdateNameForDeviceNotification, std::nullopt,
              "Ann", false},
        Heard{"another notification", &Bluetooth::DidUpdateRSSIForDeviceNotification, "uid-ann", "Ann", false}));

TEST(StoredPhoneSearch, EndsWhenDroppedEvenFromItsOwnCallback) {
    int calls = 0;
    std::unique_ptr<StoredPhoneSearch> search;
    search = std::make_unique<StoredPhoneSearch>("uid-ann", [&](const std::shared_ptr<IOSDevice>&) {
        ++calls;
        // Destroys the search while its own callback runs; the later name update proves no
        // listener is left, as calls stays at 1.
        search.reset();
    });
    auto ann = record("uid-ann", "Ann");
    post(Bluetooth::DidUpdateUniqueIDForDeviceNotification, ann);
    EXPECT_EQ(search, nullptr);
    post(Bluetooth::DidUpdateNameForDeviceNotification, ann);
    EXPECT_EQ(calls, 1);
}

TEST(StoredPhoneSearch, WithoutAStoredIdentifierNothingIsFound) {
    int calls = 0;
    // With no stored identifier, neither a record without one nor an identified record matches.
    StoredPhoneSearch search(std::nullopt, [&](const std::shared_ptr<IOSDevice>&) { ++calls; });
    post(Bluetooth::DidUpdateUniqueIDForDeviceNotification, record(std::nullopt, "Ann"));
    post(Bluetooth::DidUpdateNameForDeviceNotification, record("uid-ann", "Ann"));
    EXPECT_EQ(calls, 0);
}

}  // namespace
