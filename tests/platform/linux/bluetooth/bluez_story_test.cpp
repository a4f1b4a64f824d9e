#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMetaType>

#include "core/service_identifiers.h"
#include "platform/bluetooth/bluetooth_uuid.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"

namespace bluez_testing {
using testing_support::FakeBluez;
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const QString kPhone = QStringLiteral("5C:4B:2A:19:08:F7");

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

}  // namespace
}  // namespace bluez_testing
