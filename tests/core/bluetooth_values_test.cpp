/*
 * Tests how the Bluetooth layer turns characteristic values read from phones into device state,
 * using a simulated world and clock from the BluetoothTest fixture. Each test starts the central
 * and makes a known phone. It then changes values or timing through world() and checks three
 * things: the record, the stdout captured by CapturedStdout, and the notification names drained by
 * take_posted(). Later tests cover the periodic battery refresh, subscription errors, two
 * peripheral identifiers that carry the same unique identifier, and clear_devices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "core/service_identifiers.h"
#include "tests/core/bluetooth_fixture.h"

namespace bluetooth_testing {
namespace {

using platform::BluetoothData;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each case stores a name value and forces a reconnection so the name is read again. An empty
// value gives a present, empty name. Invalid UTF-8 and an absent value both give no name.
TEST_F(BluetoothTest, NameValuesAreDecodedAsUtf8) {
    struct Case {
        const char* label;
        std::optional<BluetoothData> value;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"plain", platform::bluetooth_data("Ann's phone"), "Ann's phone"},
        {"accented", platform::bluetooth_data("T\xC3\xA9l\xC3\xA9phone"), "T\xC3\xA9l\xC3\xA9phone"},
        {"empty text counts as present", BluetoothData{}, ""},
        {"not UTF-8", BluetoothData{'A', 0xFF, 'n'}, std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    start();
    auto device = known_phone(kPhone);
    auto peripheral = device->peripheral();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing_support::CapturedStdout quiet;
        world().set_value(kPhone, NAME_CHAR_UUID, c.value);
        world().disconnect(kPhone);  // the name is read again on the reconnection
        settle();
        EXPECT_EQ(device->name(), c.name);
        // A record counts as valid only when it has a name, so the phone is listed exactly when
        // c.name is set, including the empty name.
        EXPECT_EQ(Bluetooth::valid_devices().size(), c.name ? 1u : 0u);
        // Both notifications are posted on every reconnection, even when the name decodes to none.
        EXPECT_THAT(take_posted(), ElementsAre("BluetoothDidUpdateNameForDeviceNotification A001",
                                               "BluetoothDidUpdateUniqueIDForDeviceNotification A001"));
    }
}

// The cases fix the parsing rules: leading white space and one sign are skipped, and parsing stops
// at the first non-digit. Text without leading digits gives 0, and values past the int range clamp
// to INT_MAX or INT_MIN. A value that is not UTF-8 gives 0 even though it starts with 77.
TEST_F(BluetoothTest, TheChargeIsTheLeadingIntegerOfTheBatteryText) {
    struct Case {
        const char* label;
        BluetoothData value;
        int charge;
    };
    const Case cases[] = {
        {"85", platform::bluetooth_data("85"), 85},
        {"blank then 42%", platform::bluetooth_data(" 42%"), 42},
        {"abc", platform::bluetooth_data("abc"), 0},
        {"not UTF-8", BluetoothData{'7', '7', 0xFF}, 0},
        {"white space and sign", platform::bluetooth_data("\t\n+7 "), 7},
        {"negative", platform::bluetooth_data("-5"), -5},
        {"sign without digits", platform::bluetooth_data("-x"), 0},
        {"digits after other text", platform::bluetooth_data("x9"), 0},
        {"empty", BluetoothData{}, 0},
        {"beyond int", platform::bluetooth_data("99999999999999999999"), INT_MAX},
        {"below int", platform::bluetooth_data("-99999999999999999999"), INT_MIN},
    };
    start();
    auto device = known_phone(kPhone);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Resetting to -1 lets every case show a fresh update, since several cases expect 0 and no
        // case expects -1.
        device->set_charge(-1);
        testing_support::CapturedStdout out;
        world().set_value(kPhone, BATTERY_CHAR, c.value);  // notified: the phone is subscribed
        EXPECT_THAT(lines(out.text()), ElementsAre("Read Value"));
        EXPECT_EQ(device->charge(), c.charge);
        EXPECT_THAT(take_posted(), ElementsAre("BluetoothDidUpdateChargeForDeviceNotification A001"));
    }
}

// An absent battery value is still logged as a read, but it keeps the earlier charge of 64 and
// posts nothing.
TEST_F(BluetoothTest, AnAbsentBatteryValueChangesNothing) {
    start();
    auto device = known_phone(kPhone);
    testing_support::CapturedStdout out;
    world().set_battery(kPhone, "64");
    take_posted();
    world().set_value(kPhone, BATTERY_CHAR, std::nullopt);
    EXPECT_THAT(lines(out.text()), ElementsAre("Read Value", "Read Value"));
    EXPECT_EQ(device->charge(), 64);
    EXPECT_THAT(take_posted(), IsEmpty());
}

// The refresh timer runs from the moment the central reports powered on, so ticks fall at
// powered_on + 5, + 10, + 15 and so on. Each tick subscribes again and reads the battery of every
// valid, subscribed record.
TEST_F(BluetoothTest, TheBatteryIsSubscribedAgainAndReadEveryFiveSeconds) {
    Bluetooth::valid_devices();
    // Power-on is answered after the world's default answer delay, so this is the moment the
    // five-second timer counts from.
    const double powered_on = clock().now() + platform::SimulatedBluetoothWorld::kDefaultAnswerDelay;
    advance(0.1);
    auto phone = known_phone(kPhone);
    world().device(kSpeaker);
    testing_support::CapturedStdout quiet;
    world().report(kSpeaker, -70);
    world().set_value(kPhone, BATTERY_CHAR, platform::bluetooth_data("70"));
    quiet.text();
    auto& counters = world().at(kPhone).counters;
    // Baseline after setup is one subscription request and two reads, so each later tick adds
    // exactly one of each.
    ASSERT_EQ(counters.notify_requests, 1);
    ASSERT_EQ(counters.reads, 2);
    take_posted();

    testing_support::CapturedStdout out;
    clock().advance_to(powered_on + 5 - 0.01);
    EXPECT_EQ(counters.notify_requests, 1) << "nothing before the first 5 seconds are up";
    clock().advance_to(powered_on + 5 + 0.1);
    EXPECT_EQ(counters.notify_requests, 2);
    EXPECT_EQ(counters.reads, 3);
    EXPECT_EQ(phone->charge(), 70);
    clock().advance_to(powered_on + 15 + 0.1);
    // Ticks at 5, 10 and 15 seconds give 1 + 3 = 4 subscription requests and 2 + 3 = 5 reads.
    EXPECT_EQ(counters.notify_requests, 4);
    EXPECT_EQ(counters.reads, 5);
    auto log = lines(out.text());
    const auto subscribed = std::count(log.begin(), log.end(), std::string("subscribed to:") + BATTERY_CHAR);
    EXPECT_EQ(subscribed, 3) << "once per tick for the one valid phone";
    std::vector<std::string> charges;
    for (const auto& name : take_posted())
        if (name.starts_with("BluetoothDidUpdateCharge")) charges.push_back(name);
    EXPECT_EQ(charges.size(), 3u);
    EXPECT_EQ(world().at(kSpeaker).counters.reads, 0) << "records that are not valid are left alone";

    // Clearing the flag alone stops the read at the 20-second tick, although the phone stays
    // valid.
    phone->set_subscribed(false);
    testing_support::CapturedStdout quiet_again;
    clock().advance_to(powered_on + 20 + 0.1);
    EXPECT_EQ(counters.reads, 5) << "only subscribed records are refreshed";
}

TEST_F(BluetoothTest, ASubscriptionErrorIsLoggedAndLeavesTheRecordUnsubscribed) {
    start();
    // notify_error makes the simulated phone refuse the subscription, and its text reaches the log
    // after the error's description.
    world().phone(kPhone, "Ann", "uid-1", "80").notify_error = "Notifications refused";
    testing_support::CapturedStdout out;
    world().report(kPhone, -50);
    settle();
    EXPECT_EQ(lines(out.text()).back(),
              "error while subscribing to batteryLevel BluetoothError(unknown): Notifications refused");
    // On failure neither the flag nor the battery characteristic is set, and that is what keeps
    // the refresh away from this phone.
    EXPECT_FALSE(record(kPhone)->subscribed());
    EXPECT_EQ(record(kPhone)->battery_char(), nullptr);

    ASSERT_THAT(Bluetooth::valid_devices(), ElementsAre(record(kPhone)));
    // This is a copy, not a reference, so the later checks compare against the counts from before
    // the two ticks that 11 seconds cover.
    const auto counters = world().at(kPhone).counters;
    advance(11);
    EXPECT_EQ(world().at(kPhone).counters.reads, counters.reads) << "the refresh skips a phone never subscribed";
    EXPECT_EQ(world().at(kPhone).counters.notify_requests, counters.notify_requests);
}

// copy_device gives the same phone, and so the same uid-1, a second peripheral identifier. Once
// the second record's identifier arrives, the older record moves from devices() to duplicates(),
// and one DeleteDuplicates notification names the newer record.
TEST_F(BluetoothTest, TheSamePhoneUnderASecondIdentifierKeepsOnlyItsNewestRecord) {
    start();
    auto first = known_phone(kPhone, "uid-1");
    world().copy_device(kPhone, kPhoneAgain);
    testing_support::CapturedStdout out;
    world().report(kPhoneAgain, -45);
    settle();
    auto second = record(kPhoneAgain);
    EXPECT_THAT(bluetooth().devices(), ElementsAre(second));
    EXPECT_THAT(Bluetooth::duplicates(), ElementsAre(first));
    EXPECT_THAT(take_posted(), ElementsAre("BluetoothDidFindDeviceNotification A002",
                                           "BluetoothDidUpdateNameForDeviceNotification A002",
                                           "BluetoothDidUpdateUniqueIDForDeviceNotification A002",
                                           "BluetoothDidDeleteDuplicatesNotification A002"));
    auto log = lines(out.text());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Removing duplicates"), 1);

    // The removed record's peripheral stays connected; what it still sends
    // is heard and ignored.
    EXPECT_EQ(first->peripheral()->state(), platform::PeripheralState::connected);
    testing_support::CapturedStdout later;
    // The 12 sent through the removed record's peripheral is read but not applied: its charge
    // stays -1 and nothing is posted.
    world().set_battery(kPhone, "12");
    EXPECT_THAT(lines(later.text()), ElementsAre("Read Value"));
    EXPECT_EQ(first->charge(), -1);
    EXPECT_THAT(take_posted(), IsEmpty());
}

// duplicates() holds only what the latest identifier check removed. After a phone with the new
// identifier uid-2, it is empty again, while the earlier removal stands and two records remain.
TEST_F(BluetoothTest, AnIdentifierThatMatchesNoOtherRecordRemovesNothing) {
    start();
    auto first = known_phone(kPhone, "uid-1");
    world().phone(kPhoneAgain, "Ann", "uid-1", "80");
    known_phone(kPhoneAgain);
    ASSERT_THAT(Bluetooth::duplicates(), ElementsAre(first));
    world().phone(kSpeaker, "Bob", "uid-2", "80");
    known_phone(kSpeaker);
    EXPECT_THAT(Bluetooth::duplicates(), IsEmpty()) << "the latest check removed nothing";
    EXPECT_EQ(bluetooth().devices().size(), 2u);
}

// A single 0xC3 byte is not valid UTF-8, so the identifier decodes to none. The speaker record
// never gets an identifier, which shows that two records without one are not treated as
// duplicates.
TEST_F(BluetoothTest, AnIdentifierThatIsNotUtf8IsNoneAndRemovesNothing) {
    start();
    world().device(kSpeaker);
    testing_support::CapturedStdout quiet;
    world().report(kSpeaker, -70);  // a record that never gets an identifier
    auto& phone = world().phone(kPhone, "Ann", "uid-1", "80");
    phone.find_characteristic(platform::BluetoothUUID::UUIDWithString(ID_CHAR_UUID))->value = BluetoothData{0xC3};
    world().report(kPhone, -50);
    settle();
    EXPECT_EQ(record(kPhone)->unique_id(), std::nullopt);
    EXPECT_EQ(bluetooth().devices().size(), 2u);
    EXPECT_THAT(Bluetooth::duplicates(), IsEmpty());
    auto names = take_posted();
    // The unique-identifier notification is still posted once, even though the value is none.
    EXPECT_EQ(std::count(names.begin(), names.end(), "BluetoothDidUpdateUniqueIDForDeviceNotification A001"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "BluetoothDidDeleteDuplicatesNotification A001"), 0);
}

// clear_devices empties both device lists but leaves duplicates() and the peripherals' connections
// as they were, and it posts nothing. A later discovery report then connects again and builds a
// fresh record.
TEST_F(BluetoothTest, ClearDevicesForgetsTheRecordsButNotTheConnections) {
    start();
    auto first = known_phone(kPhone, "uid-1");
    world().copy_device(kPhone, kPhoneAgain);
    known_phone(kPhoneAgain);
    ASSERT_EQ(Bluetooth::duplicates().size(), 1u);
    Bluetooth::clear_devices();
    EXPECT_THAT(bluetooth().devices(), IsEmpty());
    EXPECT_THAT(Bluetooth::valid_devices(), IsEmpty());
    EXPECT_EQ(Bluetooth::duplicates().size(), 1u) << "duplicates are left as they were";
    EXPECT_THAT(take_posted(), IsEmpty());
    EXPECT_EQ(first->peripheral()->state(), platform::PeripheralState::connected);

    testing_support::CapturedStdout out;
    world().set_battery(kPhoneAgain, "33");
    EXPECT_THAT(lines(out.text()), ElementsAre("Read Value")) << "a value without a record is ignored";
    EXPECT_THAT(take_posted(), IsEmpty());

    const int requests = world().at(kPhoneAgain).counters.connect_requests;
    testing_support::CapturedStdout quiet;
    world().report(kPhoneAgain, -44);
    EXPECT_EQ(world().at(kPhoneAgain).counters.connect_requests, requests + 1);
    auto fresh = record(kPhoneAgain);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->rssi(), -44);
    settle();
    EXPECT_THAT(Bluetooth::valid_devices(), ElementsAre(fresh)) << "the list fills again";
}

}  // namespace
}  // namespace bluetooth_testing
