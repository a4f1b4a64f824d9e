// Reports in a room with more phones than a scan of the records handles
// well: the records are then found through an index, which must find what
// a scan would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/device_records.h"
#include "tests/core/bluetooth_fixture.h"

namespace bluetooth_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The notification names are spelled out so they can be compared with the lines that take_posted
// builds.
constexpr const char* kRssi = "BluetoothDidUpdateRSSIForDeviceNotification";
constexpr const char* kFound = "BluetoothDidFindDeviceNotification";

// Identifiers that differ in their last characters ("...0000C000" on), or
// only in the middle, where they share every hashed character.
std::string crowd_identifier(int index, bool differ_in_the_middle = false) {
    // Forty bytes hold the 36-character identifier and its terminator.
    char text[40];
    if (differ_in_the_middle) {
        // The index fills the second group as four hex digits: index 10 gives
        // "6A1F0000-000A-4000-8000-00000000D000", so every such identifier has the same last
        // group.
        std::snprintf(text, sizeof text, "6A1F0000-%04X-4000-8000-00000000D000", index);
    } else {
        // %012X of 0xC000 + index fills the last group: index 5 gives "...00000000C005", whose
        // last four characters are "C005".
        std::snprintf(text, sizeof text, "6A1F0000-0000-4000-8000-%012X", 0xC000 + index);
    }
    return text;
}

class BluetoothCrowdTest : public BluetoothTest {
protected:
    // Ten phones more than DeviceRecords::kScanLimit, so the crowd is always larger than that
    // limit.
    static constexpr int kCrowd = static_cast<int>(DeviceRecords::kScanLimit) + 10;

    // Known phones with their own unique identifiers.
    std::vector<std::string> known_crowd(int count, bool differ_in_the_middle = false, int first = 0) {
        std::vector<std::string> ids;
        for (int i = first; i < first + count; ++i) {
            ids.push_back(crowd_identifier(i, differ_in_the_middle));
            // Each phone gets its own uid "uid-i", so no two of them are taken for the same phone.
            world().phone(ids.back(), "Phone", "uid-" + std::to_string(i), "80");
        }
        testing_support::CapturedStdout quiet;
        // One report at -70 each makes every record, settle() lets the connections finish, and
        // take_posted() drops what they announced, so each test starts from an empty log.
        for (const auto& id : ids) world().report(id, -70);
        settle();
        take_posted();
        return ids;
    }

    // The characters from 32 on are the last four of a 36-character identifier, the same suffix
    // that take_posted appends.
    static std::string last4(const std::string& id) { return id.substr(32); }
};

TEST_F(BluetoothCrowdTest, EachReportReachesItsOwnRecord) {
    // Both identifier schemes run in one test, and start() with clear_devices() empties the list
    // between the two rounds.
    for (bool differ_in_the_middle : {false, true}) {
        SCOPED_TRACE(differ_in_the_middle ? "identifiers differ in the middle" : "identifiers differ at the end");
        start();
        Bluetooth::clear_devices();
        const auto ids = known_crowd(kCrowd, differ_in_the_middle);
        ASSERT_EQ(Bluetooth::valid_devices().size(), ids.size());
        // The reports come in reverse order, each with its own RSSI (ids[0] gets -40, ids[1] gets
        // -41), so a record's RSSI shows which report reached it.
        for (int i = kCrowd - 1; i >= 0; --i) world().report(ids[i], -40 - i);
        std::vector<std::shared_ptr<IOSDevice>> expected;
        for (int i = kCrowd - 1; i >= 0; --i) {
            ASSERT_NE(record(ids[i].c_str()), nullptr);
            EXPECT_EQ(record(ids[i].c_str())->rssi(), -40 - i) << ids[i];
            expected.push_back(record(ids[i].c_str()));
        }
        std::vector<std::shared_ptr<IOSDevice>> announced;
        for (const auto& p : posted) {
            EXPECT_EQ(p.name, kRssi);
            announced.push_back(p.device);
        }
        // The RSSI notifications must carry the records in the same reversed order in which they
        // were reported.
        EXPECT_THAT(announced, ElementsAreArray(expected));
        // posted is emptied by hand so that the second round compares only its own notifications.
        posted.clear();
        EXPECT_EQ(bluetooth().devices().size(), ids.size()) << "no report made a new record";
    }
}

TEST_F(BluetoothCrowdTest, ADuplicateRemovedFromACrowdIsForgottenAndItsNewRecordFound) {
    start();
    const auto ids = known_crowd(kCrowd);
    // Holding the old record keeps it alive after its removal, so the later check can show that no
    // report reached it.
    auto old_record = record(ids[3].c_str());
    const std::string again = "6A1F0000-0000-4000-8000-00000000E003";
    // copy_device gives the same phone a second identifier ending "E003", and reporting it makes
    // the central treat the old record as a duplicate.
    world().copy_device(ids[3], again);
    testing_support::CapturedStdout quiet;
    world().report(again, -45);
    settle();
    // Exactly the old record is reported as a duplicate, and it is gone from the list.
    ASSERT_THAT(Bluetooth::duplicates(), ElementsAre(old_record));
    EXPECT_EQ(record(ids[3].c_str()), nullptr);
    take_posted();

    world().report(again, -44);
    EXPECT_EQ(record(again.c_str())->rssi(), -44);
    world().report(ids[4], -43);
    EXPECT_EQ(record(ids[4].c_str())->rssi(), -43);
    EXPECT_EQ(old_record->rssi(), -70) << "the removed record hears nothing";
    // Only the two RSSI updates are announced, in the order of the reports.
    EXPECT_THAT(take_posted(), ElementsAre(std::string(kRssi) + " E003", std::string(kRssi) + " " + last4(ids[4])));

    // The removed record's peripheral is a stranger now: its next report
    // makes a new record, as for any peripheral never seen.
    world().report(ids[3], -50);
    EXPECT_THAT(take_posted(), ElementsAre(std::string(kFound) + " " + last4(ids[3])));
    ASSERT_NE(record(ids[3].c_str()), nullptr);
    EXPECT_NE(record(ids[3].c_str()), old_record);
    // The new record is appended at the end of the device list.
    EXPECT_EQ(bluetooth().devices().back(), record(ids[3].c_str()));
}

TEST_F(BluetoothCrowdTest, AfterClearDevicesEveryReportMakesANewRecord) {
    start();
    const auto ids = known_crowd(kCrowd);
    // Copying the list keeps the old records for a comparison by position once the list is
    // cleared.
    const auto before = bluetooth().devices();
    Bluetooth::clear_devices();
    testing_support::CapturedStdout quiet;
    for (const auto& id : ids) world().report(id, -55);
    for (const auto& id : ids) world().report(id, -56);
    // The first pass announces a found device for each identifier, and the second pass an RSSI
    // update for each, in report order.
    std::vector<std::string> expected;
    for (const auto& id : ids) expected.push_back(std::string(kFound) + " " + last4(id));
    for (const auto& id : ids) expected.push_back(std::string(kRssi) + " " + last4(id));
    EXPECT_THAT(take_posted(), ElementsAreArray(expected));
    ASSERT_EQ(bluetooth().devices().size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Each position holds a new record, so after clear_devices() nothing is matched to a
        // record made before it.
        EXPECT_NE(bluetooth().devices()[i], before[i]);
        EXPECT_EQ(bluetooth().devices()[i]->rssi(), -56);
    }
}

// An observer of the RSSI notification may empty the list while the report
// is being announced: the observers after it still get the whole record.
TEST_F(BluetoothCrowdTest, ARecordRemovedDuringItsReportStaysWholeForLaterObservers) {
    // One round stays under the scan limit and one goes over it, and first = count keeps the two
    // rounds' identifiers apart (2 and 3, then kCrowd up to 2*kCrowd-1).
    for (int count : {2, kCrowd}) {
        SCOPED_TRACE(count);
        start();
        Bluetooth::clear_devices();
        const auto ids = known_crowd(count, false, count);
        // A weak_ptr watches the record without keeping it alive.
        std::weak_ptr<IOSDevice> reported = record(ids[1].c_str());
        auto& center = platform::NotificationCenter::default_center();
        // The clearing observer is registered ahead of later, and this test relies on it running
        // first.
        auto clearing = center.observe(kRssi, [](const platform::Notification&) { Bluetooth::clear_devices(); });
        std::vector<std::string> seen;
        auto later = center.observe(kRssi, [&](const platform::Notification& n) {
            seen.push_back(n.name);
            // any_cast on a pointer yields nullptr when the object is not a shared_ptr<IOSDevice>.
            const auto* device = std::any_cast<std::shared_ptr<IOSDevice>>(&n.object);
            ASSERT_NE(device, nullptr);
            ASSERT_NE(*device, nullptr);
            EXPECT_EQ((*device)->identifier(), ids[1]);
            EXPECT_EQ((*device)->rssi(), -42);
        });
        world().report(ids[1], -42);
        EXPECT_THAT(seen, ElementsAre(kRssi));
        EXPECT_TRUE(bluetooth().devices().empty());
        // Both observations are ended before the checks, so later reports in this loop reach
        // neither of them.
        clearing.reset();
        later.reset();
        take_posted();
        // posted is emptied of the fixture's own copy of the record, which would otherwise keep
        // the weak_ptr from expiring.
        posted.clear();
        EXPECT_TRUE(reported.expired()) << "nothing holds the removed record afterwards";
    }
}

}  // namespace
}  // namespace bluetooth_testing
