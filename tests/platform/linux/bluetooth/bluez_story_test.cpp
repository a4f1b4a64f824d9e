#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <string>
#include <vector>

#include "core/service_identifiers.h"
#include "platform/bluetooth/bluetooth_uuid.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"

namespace bluez_testing {
using testing_support::FakeBluez;
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

std::string peripheral_line(const QString& address, const char* name, const char* state) {
    return "<Peripheral identifier=" + BluezTest::identifier(address) + ", name=\"" + name + "\", state=" + state + ">";
}

TEST_F(BluezTest, APhoneIsFoundConnectedReadAndSubscribed) {
    fake.adapter_appears();
    start();
    EXPECT_TRUE(BluetoothTestAccess::central().isScanning());
    EXPECT_NE(bluetooth().battery_timer(), nullptr);
    // LE only, every advertisement reported rather than the first of each
    // device, and no service filter: phones do not always advertise theirs.
    const auto filters = fake.method_calls("/org/bluez/hci0", "SetDiscoveryFilter");
    ASSERT_EQ(filters.size(), 1u);
    const auto filter = qdbus_cast<QVariantMap>(filters[0].value(0));
    EXPECT_EQ(filter, (QVariantMap{{"Transport", QStringLiteral("le")}, {"DuplicateData", true}}))
        << testing::PrintToString(filter.keys());
    ASSERT_TRUE(wait_until([&] { return fake.calls("/org/bluez/hci0", "StartDiscovery") == 1; })) << transcript();

    fake.phone_appears(kPhone, "Ann", "uid-1", "80", -58);
    ASSERT_TRUE(wait_for_line(std::string("subscribed to:") + BATTERY_CHAR)) << transcript();
    EXPECT_THAT(take_lines(),
                ElementsAre("New device " + identifier(kPhone),
                            "connected to peripheral " + peripheral_line(kPhone, "Ann", "connected"),
                            std::string("Discovered services [<Service UUID=") + SERVICE_UUID + ">]", got_chars_line(),
                            "Read Value", "Read Value", std::string("subscribed to:") + BATTERY_CHAR));
    auto phone = record(kPhone);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->rssi(), -58);
    EXPECT_EQ(phone->name(), "Ann");
    EXPECT_EQ(phone->unique_id(), "uid-1");
    EXPECT_TRUE(phone->subscribed());
    EXPECT_THAT(Bluetooth::valid_devices(), ElementsAre(phone));
    EXPECT_EQ(posted(Bluetooth::DidFindDeviceNotification), 1);
    EXPECT_EQ(posted(Bluetooth::DidUpdateNameForDeviceNotification), 1);
    EXPECT_EQ(posted(Bluetooth::DidUpdateUniqueIDForDeviceNotification), 1);

    // The battery charge comes by notification...
    fake.battery_changes(kPhone, "57");
    ASSERT_TRUE(wait_until([&] { return phone->charge() == 57; }));
    EXPECT_THAT(take_lines(), ElementsAre("Read Value"));

    // ...and by the 5-second refresh, which switches notifications on again and reads.
    // Counted from the start: two reads while linking, one by notification, this the fourth.
    advance(5);
    ASSERT_TRUE(wait_for_line("Read Value", 4));
    // A round trip after the read's answer: whatever BlueZ said about the read has come by then.
    fake.report_rssi(kPhone, -41);
    ASSERT_TRUE(wait_until([&] { return phone->rssi() == -41; }));
    EXPECT_THAT(take_lines(), ElementsAre(std::string("subscribed to:") + BATTERY_CHAR, "Read Value"));
    EXPECT_EQ(phone->charge(), 57);
    EXPECT_EQ(posted(Bluetooth::DidUpdateChargeForDeviceNotification), 2);
    EXPECT_EQ(fake.calls(FakeBluez::device_path(kPhone), "Connect"), 1);
    EXPECT_THAT(backend_lines(), IsEmpty());
}

TEST_F(BluezTest, EveryBatteryNotificationIsHeardAndAReadIsHeardOnce) {
    // BlueZ signals a read's value just before the read's reply, and every
    // notification, the same value again included.
    const struct {
        const char* what;
        std::vector<const char*> notified;
    } cases[] = {
        {"the value the refresh just read", {"80"}},
        {"a new value, then the same again", {"57", "57"}},
        {"the value read, twice", {"80", "80"}},
    };
    fake.adapter_appears();
    start();
    auto phone = known_phone(kPhone);
    ASSERT_NE(phone, nullptr) << transcript();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int charges = posted(Bluetooth::DidUpdateChargeForDeviceNotification);
        fake.battery_changes(kPhone, "80");  // before the refresh: heard, and the device's value now
        ASSERT_TRUE(wait_for_posted(Bluetooth::DidUpdateChargeForDeviceNotification, ++charges)) << transcript();
        EXPECT_EQ(phone->charge(), 80);
        take_lines();
        // The refresh: one read, heard once.
        advance(5);
        ASSERT_TRUE(wait_for_posted(Bluetooth::DidUpdateChargeForDeviceNotification, ++charges)) << transcript();
        // A round trip later, whatever BlueZ said about the read has come.
        fake.report_rssi(kPhone, -41);
        ASSERT_TRUE(wait_until([&] { return phone->rssi() == -41; }));
        EXPECT_EQ(posted(Bluetooth::DidUpdateChargeForDeviceNotification), charges);
        EXPECT_THAT(take_lines(), ElementsAre(std::string("subscribed to:") + BATTERY_CHAR, "Read Value"));
        for (const char* value : c.notified) {
            fake.battery_changes(kPhone, value);
            ASSERT_TRUE(wait_for_posted(Bluetooth::DidUpdateChargeForDeviceNotification, ++charges)) << transcript();
            EXPECT_EQ(phone->charge(), std::stoi(value));
        }
        EXPECT_EQ(take_lines(), std::vector<std::string>(c.notified.size(), "Read Value"));
        fake.report_rssi(kPhone, -42);
        ASSERT_TRUE(wait_until([&] { return phone->rssi() == -42; }));
    }
}

TEST_F(BluezTest, APhoneThatReturnsUnderANewAddressIsKnownAgainThoughItsFirstConnectionFails) {
    const QString kSecondAddress = QStringLiteral("4E:21:9C:70:11:A2");
    fake.adapter_appears();
    start();
    auto first = known_phone(kPhone);
    ASSERT_NE(first, nullptr) << transcript();

    // It walks away; its private address changes meanwhile, as every ~15 minutes.
    fake.remove_device(kPhone);
    ASSERT_TRUE(wait_until([&] { return first->peripheral()->state() == platform::PeripheralState::connecting; }));
    wait_advancing([] { return false; }, 5, 30);
    // It comes back under its new address, and BlueZ's first connection to it fails.
    fake.connection_fails(kSecondAddress, "le-connection-abort-by-local", 1);
    fake.phone_appears(kSecondAddress, "Ann", "uid-1", "80", -55);
    ASSERT_TRUE(wait_until([&] { return fake.calls(FakeBluez::device_path(kSecondAddress), "Connect") == 1; }));
    for (int second = 0; second < 5 && !said("Removing duplicates"); ++second) {
        fake.report_rssi(kSecondAddress, -55);
        wait_advancing([&] { return said("Removing duplicates"); }, 1, 1);
    }
    ASSERT_TRUE(said("Removing duplicates")) << transcript();
    auto second = record(kSecondAddress);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->unique_id(), "uid-1");
    EXPECT_THAT(Bluetooth::valid_devices(), ElementsAre(second));
    EXPECT_THAT(Bluetooth::duplicates(), ElementsAre(first));
    EXPECT_EQ(posted(Bluetooth::DidDeleteDuplicatesNotification), 1);
    EXPECT_EQ(fake.calls(FakeBluez::device_path(kSecondAddress), "Connect"), 2);
    EXPECT_EQ(lines_starting_with("Failed to connect to: <Peripheral identifier=" + identifier(kSecondAddress)), 0);
    EXPECT_THAT(backend_lines(), HasSubstr("Connect " + FakeBluez::device_path(kSecondAddress).toStdString() +
                                           " failed: le-connection-abort-by-local (org.bluez.Error.Failed)"));
}

}  // namespace
}  // namespace bluez_testing
