#include "platform/simulated/system/simulated_bluetooth_controller_power.h"

namespace platform {

Status SimulatedBluetoothControllerPower::set_powered(bool on) {
    if (!present_) return Status::failure(kNoController);
    change_power(on);
    return Status::success();
}

void SimulatedBluetoothControllerPower::switch_by_user(bool powered) {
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
