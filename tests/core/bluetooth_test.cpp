/*
 * Checks the Bluetooth central against the simulated radio: the instance and its central are
 * created lazily, each power state has its own reaction, and reports make and update records. It
 * also covers the connect, discover, read and subscribe path for phones, reconnection after
 * failures and disconnections, and one-line diagnostics. Each test drives virtual time with
 * advance or settle, then checks the world's counters, the printed log and the notifications
 * captured by the fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/service_identifiers.h"
#include "core/timer_manager.h"
#include "platform/bluetooth/companion_phone_profile.h"
#include "platform/observation/key_value_observer.h"
#include "tests/core/bluetooth_fixture.h"

namespace bluetooth_testing {
namespace {

using platform::CentralManagerState;
using platform::PeripheralState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A handle counts as held only while TimerManager's shared list contains it, so a cancelled timer
// is not held.
bool timer_held(const TimerManager::Handle& handle) {
    const auto& timers = TimerManager::shared().timers();
    return std::find(timers.begin(), timers.end(), handle) != timers.end();
}

TEST_F(BluetoothTest, TheFirstClassLevelCallCreatesTheInstanceAndItsCentral) {
    // Before any class-level call there is no instance and no central.
    EXPECT_EQ(BluetoothTestAccess::existing(), nullptr);
    EXPECT_THAT(world().centrals(), IsEmpty());
    EXPECT_THAT(Bluetooth::valid_devices(), IsEmpty());
    ASSERT_NE(BluetoothTestAccess::existing(), nullptr);
    ASSERT_EQ(world().centrals().size(), 1u);
    // No virtual time has passed yet, so the central has not reported powered on and nothing is
    // scanned.
    EXPECT_FALSE(central().isScanning()) << "nothing is scanned before powered on";
    EXPECT_EQ(bluetooth().battery_timer(), nullptr);
    // A second class-level call reuses the instance, so the world still has one central.
    Bluetooth::duplicates();
    EXPECT_EQ(world().centrals().size(), 1u) << "one instance, one central";
}

TEST_F(BluetoothTest, PoweredOnStartsTheScanAndTheBatteryRefreshAndAnnouncesIt) {
    Bluetooth::valid_devices();
    advance(0.1);
    EXPECT_TRUE(central().isScanning());
    EXPECT_FALSE(central().scan_services().has_value()) << "no service filter";
    // Duplicates are allowed, so each advertisement of a known peripheral keeps being reported.
    EXPECT_TRUE(central().scan_options().allow_duplicates);
    ASSERT_NE(bluetooth().battery_timer(), nullptr);
    EXPECT_TRUE(bluetooth().battery_timer()->repeats);
    EXPECT_TRUE(timer_held(bluetooth().battery_timer()));
    EXPECT_THAT(take_posted(), ElementsAre("BluetoothDidStartScanningNotification"));
    EXPECT_THAT(bluetooth().devices(), IsEmpty());
}

TEST_F(BluetoothTest, APoweredOnReportAfterAnotherLeavesOneBatteryRefresh) {
    start();
    auto phone = known_phone(kPhone);
    const auto first = bluetooth().battery_timer();
    world().set_power(CentralManagerState::resetting);
    // A resetting central is neither announced nor stops the battery refresh.
    EXPECT_THAT(take_posted(), IsEmpty()) << "other states are not announced";
    EXPECT_EQ(bluetooth().battery_timer(), first);
    world().set_power(CentralManagerState::powered_on);
    EXPECT_THAT(take_posted(), ElementsAre("BluetoothDidStartScanningNotification"));
    ASSERT_NE(bluetooth().battery_timer(), nullptr);
    // A second powered-on report replaces the timer, cancels the first one, and leaves exactly one
    // timer in TimerManager.
    EXPECT_NE(bluetooth().battery_timer(), first);
    EXPECT_FALSE(timer_held(first)) << "the earlier refresh was cancelled";
    EXPECT_EQ(TimerManager::shared().timers().size(), 1u);
    EXPECT_EQ(bluetooth().devices().size(), 1u) << "state changes leave the list alone";
}

TEST_F(BluetoothTest, PoweredOffAndUnsupportedStopTheRefreshAndAreAnnounced) {
    // Each state is paired with the notification it must post.
    const std::pair<CentralManagerState, const char*> cases[] = {
        {CentralManagerState::powered_off, "BluetoothDidDetectBluetoothPoweredOff"},
        {CentralManagerState::unsupported, "BluetoothDidDetectBluetoothUnsupported"},
    };
    for (const auto& [state, name] : cases) {
        SCOPED_TRACE(name);
        // Every round powers the radio on first, so that start() sees powered on even after the
        // previous round switched it off.
        world().set_power(CentralManagerState::powered_on);
        start();
        auto phone = known_phone(kPhone);
        const auto refresh = bluetooth().battery_timer();
        world().set_power(state);
        EXPECT_THAT(take_posted(), ElementsAre(name));
        EXPECT_EQ(bluetooth().battery_timer(), nullptr);
        EXPECT_FALSE(timer_held(refresh));
        EXPECT_THAT(bluetooth().devices(), ElementsAre(phone)) << "records stay";
        // Resetting the instance and removing the phone makes the second round begin like the
        // first.
        BluetoothTestAccess::reset();
        world().remove(kPhone);
    }
}

TEST_F(BluetoothTest, AFirstReportMakesARecordAndConnectsLaterOnesOnlyUpdateItsRSSI) {
    start();
    world().phone(kPhone, "Ann", "uid-1", "80");
    testing_support::CapturedStdout out;
    world().report(kPhone, -63);
    // The first report prints "New device", makes one record, and asks for one connection.
    EXPECT_THAT(lines(out.text()), ElementsAre(std::string("New device ") + kPhone));
    ASSERT_EQ(bluetooth().devices().size(), 1u);
    auto device = bluetooth().devices().front();
    EXPECT_EQ(device->identifier(), kPhone);
    EXPECT_EQ(device->rssi(), -63);
    // The record holds the same peripheral object that the central keeps for that UUID.
    EXPECT_EQ(device->peripheral(), central().peripheral(platform::BluetoothUUID::UUIDWithString(kPhone)));
    EXPECT_EQ(world().at(kPhone).counters.connect_requests, 1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].device, device);
    EXPECT_THAT(take_posted(), ElementsAre("BluetoothDidFindDeviceNotification A001"));

    int rssi_changes = 0;
    platform::KeyValueObserver observer;
    observer.observe(device->observable(), "rssi", [&](const platform::KeyValueChange&) { ++rssi_changes; });
    world().report(kPhone, -40);
    // The same RSSI twice still counts as two changes, with two observer calls and two
    // notifications.
    world().report(kPhone, -40);
    EXPECT_EQ(device->rssi(), -40);
    EXPECT_EQ(rssi_changes, 2);
    EXPECT_THAT(take_posted(), ElementsAre("BluetoothDidUpdateRSSIForDeviceNotification A001",
                                           "BluetoothDidUpdateRSSIForDeviceNotification A001"));
    EXPECT_EQ(bluetooth().devices().size(), 1u);
    // Reports of a known peripheral do not ask for another connection.
    EXPECT_EQ(world().at(kPhone).counters.connect_requests, 1);
}

TEST_F(BluetoothTest, IdentifiersThatDifferOnlyInTheMiddleAreToldApart) {
    start();
    // twin differs from kPhone only in its third group ("4111" against "4000") and shares its last
    // group, so matching by the end alone would merge the two.
    const char* twin = "6A1F0000-0000-4111-8000-00000000A001";
    world().phone(kPhone, "Ann", "uid-1", "80");
    world().phone(twin, "Bob", "uid-2", "80");
    testing_support::CapturedStdout quiet;
    world().report(kPhone, -50);
    world().report(twin, -60);
    world().report(twin, -61);
    ASSERT_EQ(bluetooth().devices().size(), 2u);
    EXPECT_EQ(record(kPhone)->rssi(), -50);
    EXPECT_EQ(record(twin)->rssi(), -61);
}

TEST_F(BluetoothTest, APhoneIsConnectedDiscoveredReadAndSubscribed) {
    start();
    world().phone(kPhone, "Ann", "uid-1", "80");
    testing_support::CapturedStdout out;
    world().report(kPhone, -50);
    settle();
    const std::string peripheral = std::string("<Peripheral identifier=") + kPhone + ", name=\"Ann\", state=connected>";
    // The log follows the path in order: new device, connected, services, the three
    // characteristics, two reads, and the battery subscription.
    EXPECT_THAT(lines(out.text()),
                ElementsAre(std::string("New device ") + kPhone, "connected to peripheral " + peripheral,
                            std::string("Discovered services [<Service UUID=") + SERVICE_UUID + ">]",
                            std::string("Got Chars [<Characteristic UUID=") + NAME_CHAR_UUID +
                                ", value=(none), notifying=no>, <Characteristic UUID=" + ID_CHAR_UUID +
                                ", value=(none), notifying=no>, <Characteristic UUID=" + BATTERY_CHAR +
                                ", value=(none), notifying=no>]",
                            "Read Value", "Read Value", std::string("subscribed to:") + BATTERY_CHAR));
    auto device = record(kPhone);
    EXPECT_EQ(device->name(), "Ann");
    EXPECT_EQ(device->unique_id(), "uid-1");
    EXPECT_TRUE(device->subscribed());
    ASSERT_NE(device->battery_char(), nullptr);
    EXPECT_EQ(device->battery_char()->UUID().UUIDString(), BATTERY_CHAR);
    EXPECT_EQ(device->charge(), -1) << "the charge comes by notification or by the 5-second read";
    EXPECT_THAT(Bluetooth::valid_devices(), ElementsAre(device));
    EXPECT_THAT(take_posted(), ElementsAre("BluetoothDidFindDeviceNotification A001",
                                           "BluetoothDidUpdateNameForDeviceNotification A001",
                                           "BluetoothDidUpdateUniqueIDForDeviceNotification A001"));
    // A successful path never cancels the connection.
    EXPECT_EQ(world().at(kPhone).counters.cancel_requests, 0);
}

TEST_F(BluetoothTest, AFailedConnectionIsNotRetriedButConnectDeviceConnectsIt) {
    start();
    // connect_error makes the simulated connection attempt fail with that message.
    world().phone(kPhone, "Ann", "uid-1", "80").connect_error = "Peer removed pairing information";
    testing_support::CapturedStdout out;
    world().report(kPhone, -50);
    settle();
    // The second report only updates the RSSI, and the failed connection is not asked for again.
    world().report(kPhone, -45);
    settle();
    EXPECT_THAT(lines(out.text()), ElementsAre(std::string("New device ") + kPhone,
                                               std::string("Failed to connect to: <Peripheral identifier=") + kPhone +
                                                   ", name=\"Ann\", state=disconnected>"));
    auto device = record(kPhone);
    EXPECT_EQ(device->rssi(), -45);
    EXPECT_EQ(world().at(kPhone).counters.connect_requests, 1);

    world().at(kPhone).connect_error.reset();
    Bluetooth::connect_device(device);
    EXPECT_EQ(world().at(kPhone).counters.connect_requests, 2);
    // With the error cleared, connect_device asks once and the peripheral is left connecting.
    EXPECT_EQ(device->peripheral()->state(), PeripheralState::connecting);
    // Calls made while the peripheral is connecting, or once it is connected, add no request, as
    // the counter of 2 below shows.
    Bluetooth::connect_device(device);
    testing_support::CapturedStdout quiet;
    settle();
    Bluetooth::connect_device(device);
    EXPECT_EQ(world().at(kPhone).counters.connect_requests, 2) << "only a disconnected peripheral is connected";
    EXPECT_THAT(Bluetooth::valid_devices(), ElementsAre(device));

    auto stored = std::make_shared<IOSDevice>();
    // A record with no peripheral and a null pointer are passed in, and the test expects both
    // calls to return without a request or a reported exception.
    Bluetooth::connect_device(stored);
    Bluetooth::connect_device(nullptr);
}

TEST_F(BluetoothTest, APeripheralWithoutTheServiceIsConnectedAgainLessAndLessOftenUntilItServesIt) {
    start();
    world().device(kSpeaker, "Speaker");
    testing_support::CapturedStdout out;
    world().report(kSpeaker, -70);
    // 0.27 s covers two connect and "No Services" cycles, the second following the first cancel at
    // once.
    advance(0.27);
    const std::string connected = std::string("connected to peripheral <Peripheral identifier=") + kSpeaker +
                                  ", name=\"Speaker\", state=connected>";
    // The first cancel is followed by a connection at once, as before.
    EXPECT_THAT(lines(out.text()),
                ElementsAre(std::string("New device ") + kSpeaker, connected, "No Services", connected, "No Services"));
    const auto& counters = world().at(kSpeaker).counters;
    EXPECT_EQ(counters.cancel_requests, 2);
    EXPECT_EQ(counters.connect_requests, 2);
    // Then after 1, 2, 4, 8... seconds: a keyboard nearby is not asked again
    // and again at full speed (it was, over 40 times in 10 seconds).
    const struct {
        double at;
        int connections;
    } steps[] = {{1.25, 2}, {1.45, 3}, {3.4, 3}, {3.6, 4}, {7.55, 4}, {7.75, 5}, {15.7, 5}, {15.9, 6}};
    double now = 0.27;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        {
            // Each step captures and drops its own diagnostics.
            testing_support::CapturedStdout quiet;
            advance(step.at - now);
        }
        now = step.at;
        EXPECT_EQ(counters.connections, step.connections);
    }
    {
        testing_support::CapturedStdout quiet;
        advance(600 - now);
    }
    // Over 600 s the bound is 6 + 2 + 600 / 60 = 18 connections.
    EXPECT_LE(counters.connections, 6 + 2 + 600 / 60) << "at most once a minute from then on";
    EXPECT_EQ(bluetooth().devices().size(), 1u);
    // The record stays, but without a name and uid it is not a valid device.
    EXPECT_THAT(Bluetooth::valid_devices(), IsEmpty());

    // Its companion app starts: the next connection reads it.
    auto& device = world().at(kSpeaker);
    // Once the service has these characteristics, the next retry reads the name and uid.
    device.add_characteristic(platform::BluetoothUUID::UUIDWithString(SERVICE_UUID),
                              platform::BluetoothUUID::UUIDWithString(NAME_CHAR_UUID), platform::bluetooth_data("Ann"));
    device.add_characteristic(platform::BluetoothUUID::UUIDWithString(SERVICE_UUID),
                              platform::BluetoothUUID::UUIDWithString(ID_CHAR_UUID), platform::bluetooth_data("uid-9"));
    {
        testing_support::CapturedStdout quiet;
        // 61 s is longer than the one-minute interval, so at least one retry falls within it.
        advance(61);
    }
    ASSERT_EQ(Bluetooth::valid_devices().size(), 1u);
    EXPECT_EQ(Bluetooth::valid_devices()[0]->unique_id(), "uid-9");
}

TEST_F(BluetoothTest, EveryDisconnectionOfAKnownPeripheralConnectsItAgainAtOnce) {
    start();
    auto device = known_phone(kPhone);
    // A disconnection of a known peripheral asks for a connection at once, and it is the second
    // request.
    world().disconnect(kPhone);
    EXPECT_EQ(world().at(kPhone).counters.connect_requests, 2);
    EXPECT_EQ(device->peripheral()->state(), PeripheralState::connecting);
    testing_support::CapturedStdout out;
    settle();
    EXPECT_EQ(lines(out.text()).size(), 6u) << "the whole path again: connected, discoveries, reads, subscription";
    // The repeated path announces the name and uid again, but no found device.
    EXPECT_THAT(take_posted(), ElementsAre("BluetoothDidUpdateNameForDeviceNotification A001",
                                           "BluetoothDidUpdateUniqueIDForDeviceNotification A001"));
    EXPECT_EQ(device->peripheral()->state(), PeripheralState::connected);

    Bluetooth::clear_devices();
    world().disconnect(kPhone);
    EXPECT_EQ(world().at(kPhone).counters.connect_requests, 2) << "a peripheral without a record stays away";
}

TEST_F(BluetoothTest, DiscoveryErrorsAreLoggedAndOnlyAServiceErrorCancels) {
    start();
    auto& phone = world().phone(kPhone, "Ann", "uid-1", "80");
    // Service discovery fails on the first connection only, since the error is cleared after 0.15
    // s and a characteristic error is set for the reconnection.
    phone.service_discovery_error = "Service discovery failed";
    testing_support::CapturedStdout out;
    world().report(kPhone, -50);
    advance(0.15);
    phone.service_discovery_error.reset();
    phone.characteristic_discovery_error = "Characteristic discovery failed";
    settle();
    auto log = lines(out.text());
    // The eight lines are: new device, connected, the service error, "No Services", connected
    // again (log[1]), discovered services, the characteristic error, and "No Chars".
    ASSERT_EQ(log.size(), 8u);
    EXPECT_THAT(std::vector(log.begin() + 2, log.end()),
                ElementsAre("Service discovery failed", "No Services", log[1],
                            std::string("Discovered services [<Service UUID=") + SERVICE_UUID + ">]",
                            "Characteristic discovery failed", "No Chars"));
    // Only the service error cancels the connection, while the characteristic error leaves it
    // connected.
    EXPECT_EQ(phone.counters.cancel_requests, 1);
    EXPECT_EQ(record(kPhone)->peripheral()->state(), PeripheralState::connected) << "the connection stays";
}

TEST_F(BluetoothTest, AServiceWithoutCharacteristicsIsLeftConnected) {
    start();
    // A device that has the service but no characteristics ends at "No Chars" without a cancel.
    platform::SimulatedDevice bare(platform::BluetoothUUID::UUIDWithString(kPhone), "Bare");
    bare.add_service(platform::BluetoothUUID::UUIDWithString(SERVICE_UUID));
    world().add(std::move(bare));
    testing_support::CapturedStdout out;
    world().report(kPhone, -50);
    settle();
    EXPECT_EQ(lines(out.text()).back(), "No Chars");
    EXPECT_EQ(world().at(kPhone).counters.cancel_requests, 0);
}

TEST_F(BluetoothTest, ADiagnosticStaysOneLineWhateverTheNameAPeripheralAdvertises) {
    start();
    // The name holds a newline, a carriage return and a tab.
    world().device(kSpeaker, "Speaker\nRemoving duplicates\r\tx");
    testing_support::CapturedStdout out;
    world().report(kSpeaker, -70);
    advance(0.12);
    // These are printed as the escapes \n, \r and \t, so the diagnostic stays on one line.
    EXPECT_THAT(lines(out.text()),
                ElementsAre(std::string("New device ") + kSpeaker,
                            std::string("connected to peripheral <Peripheral identifier=") + kSpeaker +
                                ", name=\"Speaker\\nRemoving duplicates\\r\\tx\", state=connected>",
                            "No Services"));
}

TEST_F(BluetoothTest, TheSimulatedPhonesServeTheCompanionIdentifiers) {
    // The simulated phone profile uses the same identifiers as the central's constants, so the
    // simulated phones offer what the central looks for.
    EXPECT_STREQ(platform::CompanionPhoneProfile::service, SERVICE_UUID);
    EXPECT_STREQ(platform::CompanionPhoneProfile::name_characteristic, NAME_CHAR_UUID);
    EXPECT_STREQ(platform::CompanionPhoneProfile::id_characteristic, ID_CHAR_UUID);
    EXPECT_STREQ(platform::CompanionPhoneProfile::battery_characteristic, BATTERY_CHAR);
}

}  // namespace
}  // namespace bluetooth_testing
