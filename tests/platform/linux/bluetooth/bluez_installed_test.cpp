#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusConnection>

#include "platform/backends/install_backends.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "platform/system/bluetooth_controller_power.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"
#include "tests/support/recording_system_log.h"

namespace bluez_testing {
namespace {

using ::testing::ElementsAre;

// The linux kind as the program installs it, with the private bus as the
// system bus and no session bus: the central and the power switch both
// reach BlueZ there.
TEST_F(BluezTest, TheLinuxBackendsRunTheCentralAndThePowerSwitchOnTheSystemBus) {
    fake.adapter_appears();
    auto backends = platform::install_linux_backends(connection, QDBusConnection("tarnwick-test-no-session-bus"));
    // The grace periods run on the test's own time.
    platform::ScopedClock virtual_time(clock_pointer());
    auto log = testing_support::RecordingSystemLog::install();
    start();
    auto phone = known_phone(kPhone);
    ASSERT_NE(phone, nullptr) << transcript();
    EXPECT_THAT(Bluetooth::valid_devices(), ElementsAre(phone));

    EXPECT_TRUE(platform::BluetoothControllerPower::shared().set_powered(false).ok());
    ASSERT_TRUE(wait_until([] {
        return BluetoothTestAccess::central().state() == platform::CentralManagerState::resetting;
    })) << transcript();
    ASSERT_TRUE(wait_advancing([&] { return posted(Bluetooth::DidDetectBluetoothPoweredOff) == 1; }, 1,
                               platform::BluezCentralManager::kAdapterGracePeriod))
        << transcript() << log->all();
    EXPECT_FALSE(BluetoothTestAccess::central().isScanning());
    EXPECT_TRUE(platform::BluetoothControllerPower::shared().set_powered(true).ok());
    ASSERT_TRUE(wait_for_posted(Bluetooth::DidStartScanningNotification, 2)) << transcript() << log->all();
    fake.report_rssi(kPhone, -47);
    ASSERT_TRUE(wait_until([&] { return phone->rssi() == -47; })) << transcript();

    // Its timers end before it goes.
    BluetoothTestAccess::reset();
    EXPECT_THAT(log->all(), ::testing::Not(::testing::ContainsRegex("BlueZ: .*(failed|refused)")))
        << "no BlueZ call failed";
    log->uninstall();
}

}  // namespace
}  // namespace bluez_testing
