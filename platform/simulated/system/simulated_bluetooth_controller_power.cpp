/*
 * Reads powered and present from the world's power state and changes them only through set_power,
 * so any other change of that state is seen here too. radio() uses the given world or, without
 * one, the shared world at each call. Listeners are told only when the powered flag actually
 * flips.
 */
#include "platform/simulated/system/simulated_bluetooth_controller_power.h"

#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"

namespace platform {

SimulatedBluetoothControllerPower::SimulatedBluetoothControllerPower(std::shared_ptr<SimulatedBluetoothWorld> world)
    : world_(std::move(world)) {}

SimulatedBluetoothWorld& SimulatedBluetoothControllerPower::radio() const {
    return world_ ? *world_ : SimulatedBluetoothWorld::shared();
}

bool SimulatedBluetoothControllerPower::powered() const {
    return radio().power() == CentralManagerState::powered_on;
}

bool SimulatedBluetoothControllerPower::controller_present() const {
    return radio().power() != CentralManagerState::unsupported;
}

Status SimulatedBluetoothControllerPower::set_powered(bool on) {
    if (!controller_present()) return Status::failure(kNoController);
    change_power(on ? CentralManagerState::powered_on : CentralManagerState::powered_off);
    return Status::success();
}

void SimulatedBluetoothControllerPower::switch_by_user(bool powered) {
    if (controller_present())
        change_power(powered ? CentralManagerState::powered_on : CentralManagerState::powered_off);
}

void SimulatedBluetoothControllerPower::set_controller_present(bool present) {
    if (present == controller_present()) return;
    // Present starts powered off, absent is unsupported; asking for what already holds changes
    // nothing.
    change_power(present ? CentralManagerState::powered_off : CentralManagerState::unsupported);
}

void SimulatedBluetoothControllerPower::change_power(CentralManagerState state) {
    // Going from powered_off to unsupported leaves powered false, so no listener is told.
    const bool was = powered();
    radio().set_power(state);
    if (powered() != was) listeners_.notify(powered());
}

}  // namespace platform
