/*
 * Reaches the process-wide Bluetooth power backend through its slot; when nothing is installed,
 * the first reader has the simulated system install its default, and install() returns the backend
 * it replaced.
 */
#include "platform/system/bluetooth_controller_power.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

BluetoothControllerPower& BluetoothControllerPower::shared() {
    return *backend_slot<BluetoothControllerPower>().get(SimulatedSystem::install_default);
}

std::shared_ptr<BluetoothControllerPower> BluetoothControllerPower::install(
    std::shared_ptr<BluetoothControllerPower> power) {
    return backend_slot<BluetoothControllerPower>().install(std::move(power));
}

}  // namespace platform
