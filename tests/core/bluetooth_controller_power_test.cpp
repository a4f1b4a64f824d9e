// Switching the Bluetooth controller through the system tools reaches the
// simulated radio, so the central reports the change as a real one would.
#include <gtest/gtest.h>

#include "core/system_tools/tw_system_tools.h"
#include "platform/simulated/system/simulated_system.h"
#include "tests/core/bluetooth_fixture.h"

namespace bluetooth_testing {
namespace {

class BluetoothControllerPowerTest : public BluetoothTest {
protected:
    BluetoothControllerPowerTest() : system_(std::make_shared<platform::SimulatedSystem>()) {
        previous_system_ = platform::SimulatedSystem::install(system_);
    }
    ~BluetoothControllerPowerTest() override { platform::SimulatedSystem::install(previous_system_); }

    std::shared_ptr<platform::SimulatedSystem> system_;
    std::shared_ptr<platform::SimulatedSystem> previous_system_;
};

// start() and then take_posted() drop the powered-on announcement, so only the notifications
// caused by the switch are compared below.
TEST_F(BluetoothControllerPowerTest, SwitchingTheControllerOffAndOnIsHeardByTheCentral) {
    // CapturedStdout keeps the central's diagnostics out of the test output while the test runs.
    testing_support::CapturedStdout out;
    start();
    take_posted();

    // TWSystemTools acts on the SimulatedSystem installed by the fixture, and settle() gives the
    // radio virtual time to pass the change on to the central.
    TWSystemTools::disableBluetooth();
    settle();
    EXPECT_EQ(world().power(), platform::CentralManagerState::powered_off);
    EXPECT_EQ(take_posted(), std::vector<std::string>{Bluetooth::DidDetectBluetoothPoweredOff});

    TWSystemTools::enableBluetooth();
    settle();
    EXPECT_EQ(world().power(), platform::CentralManagerState::powered_on);
    // Switching back on is announced only as the scan starting, because a powered-on central
    // starts scanning.
    EXPECT_EQ(take_posted(), std::vector<std::string>{Bluetooth::DidStartScanningNotification});
}

TEST_F(BluetoothControllerPowerTest, TheUsersOwnSwitchReachesTheRadioToo) {
    testing_support::CapturedStdout out;
    start();
    // switch_by_user goes straight to the simulated system's power switch instead of through
    // TWSystemTools, and the central must see it all the same.
    system_->bluetooth_power().switch_by_user(false);
    settle();
    EXPECT_EQ(world().power(), platform::CentralManagerState::powered_off);
}

}  // namespace
}  // namespace bluetooth_testing
