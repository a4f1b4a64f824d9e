#include "platform/simulated/system/simulated_bluetooth_controller_power.h"

namespace platform {

int SimulatedBluetoothControllerPower::set_controller_power_state(int state) {
    if (!present_) return kNoController;
    set_powered(state != 0);
    return 0;
}

void SimulatedBluetoothControllerPower::set_powered(bool powered) {
    if (present_) change_power(powered);
}

void SimulatedBluetoothControllerPower::set_controller_present(bool present) {
    present_ = present;
    if (!present) change_power(false);
}

void SimulatedBluetoothControllerPower::change_power(bool powered) {
    if (powered_ == powered) return;
    powered_ = powered;
    listeners_.notify(powered);
}

}  // namespace platform
