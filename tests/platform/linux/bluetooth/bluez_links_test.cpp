/*
 * Checks how the BlueZ central follows links and devices: peripheral identifiers, RSSI reports,
 * power switched from either side, a missing bus or BlueZ, dropped links, devices lacking the
 * companion service, and removed devices. Most tests make the adapter appear, start the central,
 * make a phone known and subscribed, then drive the fake BlueZ and check notifications, the
 * central's lines, backend log lines and the counts of D-Bus calls it received. Tests that install
 * another factory restore the previous one after resetting the instance.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/service_identifiers.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "platform/linux/bluetooth/bluez_controller_power.h"
#include "platform/linux/bluetooth/bluez_dbus.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"

namespace bluez_testing {
namespace {

using platform::PeripheralState;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::FakeBluez;

const QString kSpeaker = QStringLiteral("60:AB:D2:11:3E:01");

// The identifier ignores letter case (first two cases) and changes when either the adapter or the
// device address changes.
TEST(BluezIdentifierTest, APeripheralIsNamedByItsAdapterAndItsAddress) {
    // Known answers of RFC 4122 name-based (SHA-1) UUIDs in the backend's namespace.
    const struct {
        const char* adapter;
        const char* device;
        const char* identifier;
    } cases[] = {
        {"00:1A:7D:DA:71:13", "5C:4B:2A:19:08:F7", "EF43F525-4C05-5290-85EA-0F070A64A60E"},
        {"00:1a:7d:da:71:13", "5c:4b:2a:19:08:f7", "EF43F525-4C05-5290-85EA-0F070A64A60E"},
        {"00:1A:7D:DA:71:13", "5C:4B:2A:19:08:F8", "C7B1B47E-01FB-5E4D-9845-E52F50161C30"},
        {"00:1A:7D:DA:71:14", "5C:4B:2A:19:08:F7", "1F3C9A06-5F2A-5AFE-BAA6-A1289F527BC4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " " + c.device);
        EXPECT_EQ(platform::bluez::peripheral_identifier(c.adapter, c.device).UUIDString(), c.identifier);
    }
}

// Each report must post an update, even when it repeats the previous value.
TEST_F(BluezTest, EveryReportOfAKnownPhoneSetsItsRSSI) {
    fake.adapter_appears();
    start();
    auto phone = known_phone(kPhone);
    ASSERT_NE(phone, nullptr) << transcript();
    // Counted from here, so the posts made while the phone became known are left out.
    int reports = posted(Bluetooth::DidUpdateRSSIForDeviceNotification);
    // -40 twice: a report with an unchanged value still posts.
    for (int rssi : {-70, -40, -40, -99, -12}) {
        SCOPED_TRACE(rssi);
        fake.report_rssi(kPhone, rssi);
        ASSERT_TRUE(wait_for_posted(Bluetooth::DidUpdateRSSIForDeviceNotification, ++reports)) << transcript();
        EXPECT_EQ(phone->rssi(), rssi);
    }
    EXPECT_EQ(bluetooth().devices().size(), 1u);
    EXPECT_EQ(posted(Bluetooth::DidFindDeviceNotification), 1);
    // RSSI reports for a phone already connected start no new connection.
    EXPECT_EQ(fake.calls(FakeBluez::device_path(kPhone), "Connect"), 1) << "later reports connect nothing";

    // BlueZ forgets the RSSI, and hears the phone again: each report after
    // that is the phone's RSSI again, in the central's picture of BlueZ too.
    const QString path = FakeBluez::device_path(kPhone);
    // The central's own copy of BlueZ's object properties.
    const auto& tree = bluez_central().tree();
    fake.rssi_unknown(kPhone);
    // Once BlueZ drops RSSI, the property must be gone from the copy too, not left at the last
    // value.
    ASSERT_TRUE(wait_until([&] { return !tree.property(path, platform::bluez::kDevice, "RSSI").isValid(); }))
        << transcript();
    for (int rssi : {-55, -66}) {
        SCOPED_TRACE(rssi);
        fake.report_rssi(kPhone, rssi);
        ASSERT_TRUE(wait_for_posted(Bluetooth::DidUpdateRSSIForDeviceNotification, ++reports)) << transcript();
        EXPECT_EQ(phone->rssi(), rssi);
        EXPECT_EQ(tree.property(path, platform::bluez::kDevice, "RSSI").toInt(), rssi);
    }
}

// Power switched off and on by the fake BlueZ, then through the controller power; the central must
// react the same way to each.
TEST_F(BluezTest, BluetoothOffAndOnAreFollowedWhoeverSwitches) {
    // Works on the test connection, as the program's own switch would on the system bus.
    platform::BluezControllerPower power(connection);
    const struct {
        const char* who;
        std::function<void(bool)> set_power;
    } switches[] = {
        {"the stand-in", [&](bool on) { on ? fake.bluetooth_on() : fake.bluetooth_off(); }},
        {"the controller power", [&](bool on) { EXPECT_TRUE(power.set_powered(on).ok()); }},
    };
    fake.adapter_appears();
    start();
    auto phone = known_phone(kPhone);
    ASSERT_NE(phone, nullptr) << transcript();
    int round = 0;
    for (const auto& s : switches) {
        SCOPED_TRACE(s.who);
        ++round;
        s.set_power(false);
        // Off for longer than a reset takes: the user's doing.
        ASSERT_TRUE(wait_until([] {
            return BluetoothTestAccess::central().state() == platform::CentralManagerState::resetting;
        })) << transcript();
        ASSERT_TRUE(wait_advancing([&] { return posted(Bluetooth::DidDetectBluetoothPoweredOff) == round; }, 1,
                                   platform::BluezCentralManager::kAdapterGracePeriod))
            << transcript();
        // The battery refresh timer is gone while powered off and comes back on power on.
        EXPECT_EQ(bluetooth().battery_timer(), nullptr);
        EXPECT_FALSE(BluetoothTestAccess::central().isScanning());
        EXPECT_EQ(phone->peripheral()->state(), PeripheralState::disconnected);
        EXPECT_THAT(bluetooth().devices(), ElementsAre(phone)) << "records stay";

        s.set_power(true);
        // round + 1 because start() posted the first scan.
        ASSERT_TRUE(wait_for_posted(Bluetooth::DidStartScanningNotification, round + 1)) << transcript();
        EXPECT_NE(bluetooth().battery_timer(), nullptr);
        const int reports = posted(Bluetooth::DidUpdateRSSIForDeviceNotification);
        // -51 then -52, so each round's report is told apart.
        fake.report_rssi(kPhone, -50 - round);
        ASSERT_TRUE(wait_for_posted(Bluetooth::DidUpdateRSSIForDeviceNotification, reports + 1)) << transcript();
        EXPECT_EQ(phone->rssi(), -50 - round);
    }
    // One filter for the first scan and one for each of the two power ons.
    EXPECT_EQ(fake.calls("/org/bluez/hci0", "SetDiscoveryFilter"), 3) << "a new scan at each power on";
}

// A private bus where no org.bluez exists.
TEST_F(BluezTest, WithoutBluezTheCentralIsUnsupportedAndSaysWhy) {
    testing_support::PrivateBus empty;
    auto elsewhere = empty.connect();
    // The central for this test uses the empty bus instead of the fixture's connection.
    const auto previous = platform::CentralManager::install_factory(platform::BluezCentralManager::factory(elsewhere));
    Bluetooth::valid_devices();
    // Unsupported is posted only after kBluezGracePeriod of virtual time without BlueZ.
    EXPECT_TRUE(wait_advancing([&] { return posted(Bluetooth::DidDetectBluetoothUnsupported) == 1; }, 1,
                               platform::BluezCentralManager::kBluezGracePeriod))
        << transcript();
    EXPECT_THAT(backend_lines(), HasSubstr("GetManagedObjects failed: "));
    EXPECT_THAT(backend_lines(), HasSubstr("(org.freedesktop.DBus.Error.ServiceUnknown)"));
    BluetoothTestAccess::reset();
    // Reset first, so the central built on the empty bus is gone before the factory changes.
    platform::CentralManager::install_factory(previous);
}

TEST_F(BluezTest, WithoutASystemBusTheCentralIsUnsupportedAndSaysSoOnce) {
    // No socket at that path, so the connection is never made.
    const auto nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tarnwick-bus-socket"),
                                                       QStringLiteral("tarnwick-test-no-bus"));
    ASSERT_FALSE(nowhere.isConnected());
    const auto previous = platform::CentralManager::install_factory(platform::BluezCentralManager::factory(nowhere));
    EXPECT_NO_THROW(Bluetooth::valid_devices());
    EXPECT_TRUE(wait_for_posted(Bluetooth::DidDetectBluetoothUnsupported)) << transcript();
    EXPECT_EQ(BluetoothTestAccess::central().state(), platform::CentralManagerState::unsupported);
    EXPECT_EQ(bluetooth().battery_timer(), nullptr);
    const std::string lines = backend_lines();
    // Exactly one newline: the backend reports the missing bus only once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_THAT(lines, StartsWith("BlueZ: not connected to the system bus: "));

    // The power switch on the same unconnected bus returns an error instead of trying.
    platform::BluezControllerPower power(nowhere);
    const auto status = power.set_powered(true);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error()->description, "Not connected to the system bus");
    BluetoothTestAccess::reset();
    platform::CentralManager::install_factory(previous);
    // Frees the named connection so the name can be used again.
    QDBusConnection::disconnectFromBus(QStringLiteral("tarnwick-test-no-bus"));
}

// After a dropped link the phone is connected, discovered, read and subscribed again without a new
// record.
TEST_F(BluezTest, ALostLinkIsConnectedAgainAndReadAgain) {
    fake.adapter_appears();
    start();
    auto phone = known_phone(kPhone);
    ASSERT_NE(phone, nullptr) << transcript();
    fake.link_drops(kPhone);
    ASSERT_TRUE(wait_for_line(std::string("subscribed to:") + BATTERY_CHAR, 2)) << transcript();
    const auto lines = take_lines();
    // Six lines: connected, services, characteristics, two reads and the subscription.
    ASSERT_EQ(lines.size(), 6u) << transcript();
    EXPECT_THAT(lines[0], StartsWith("connected to peripheral <Peripheral identifier=" + identifier(kPhone)));
    EXPECT_THAT(lines[1], StartsWith("Discovered services [<Service UUID="));
    EXPECT_THAT(lines[2], StartsWith("Got Chars ["));
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 3, lines.end()),
                ElementsAre("Read Value", "Read Value", std::string("subscribed to:") + BATTERY_CHAR));
    EXPECT_THAT(backend_lines(), HasSubstr("BlueZ closed the link: " + FakeBluez::device_path(kPhone).toStdString()));
    // Two: the first connection and the one after the drop.
    EXPECT_EQ(fake.calls(FakeBluez::device_path(kPhone), "Connect"), 2);
    EXPECT_THAT(Bluetooth::valid_devices(), ElementsAre(phone));
    EXPECT_EQ(phone->peripheral()->state(), PeripheralState::connected);
}

// A device lacking the service is disconnected after discovery and then connected again.
TEST_F(BluezTest, ADeviceWithoutTheCompanionServiceIsCancelledAndConnectedAgain) {
    fake.adapter_appears();
    start();
    fake.device_without_companion_service(kSpeaker, "Speaker");
    // The second "No Services" shows that a reconnection happened.
    ASSERT_TRUE(wait_for_line("No Services", 2)) << transcript();
    const std::string connected = "connected to peripheral <Peripheral identifier=" + identifier(kSpeaker) +
                                  ", name=\"Speaker\", state=connected>";
    auto lines = take_lines();
    // Keeps the first five lines; more may follow from later retries.
    lines.resize(5);
    EXPECT_THAT(lines,
                ElementsAre("New device " + identifier(kSpeaker), connected, "No Services", connected, "No Services"));
    // At least two, one for each cancelled connection seen so far.
    EXPECT_GE(fake.calls(FakeBluez::device_path(kSpeaker), "Disconnect"), 2);
    EXPECT_EQ(bluetooth().devices().size(), 1u) << "the record stays";
    // Its record stays in devices() but it is never counted as valid.
    EXPECT_TRUE(Bluetooth::valid_devices().empty());
}

TEST_F(BluezTest, ARemovedDeviceEndsItsLinkAndItsRecordStays) {
    fake.adapter_appears();
    start();
    auto phone = known_phone(kPhone);
    ASSERT_NE(phone, nullptr) << transcript();
    fake.remove_device(kPhone);
    // The link ends; the central asks for it again at once, and the request
    // waits for the device until it has not been heard for a minute.
    const std::string failed =
        "Failed to connect to: <Peripheral identifier=" + identifier(kPhone) + ", name=\"Ann\", state=disconnected>";
    // The request is pending right after the link ends.
    ASSERT_TRUE(wait_until([&] { return phone->peripheral()->state() == PeripheralState::connecting; }));
    // Steps of 5 s, up to kConnectSilenceLimit, until the give-up is reported.
    ASSERT_TRUE(wait_advancing([&] { return said(failed); }, 5, platform::BluezCentralManager::kConnectSilenceLimit))
        << transcript();
    EXPECT_THAT(backend_lines(), HasSubstr("BlueZ closed the link: " + FakeBluez::device_path(kPhone).toStdString()));
    EXPECT_THAT(backend_lines(), HasSubstr("gave up connecting " + FakeBluez::device_path(kPhone).toStdString() +
                                           ": not heard for 60 s"));
    EXPECT_EQ(phone->peripheral()->state(), PeripheralState::disconnected);
    // The record stays after BlueZ removes the device.
    EXPECT_THAT(bluetooth().devices(), ElementsAre(phone));
}

}  // namespace
}  // namespace bluez_testing
