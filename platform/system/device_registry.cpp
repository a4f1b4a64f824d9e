/*
 * Gives the one device registry of the process, falling back to the simulated system's default
 * when none is installed; install() hands back whatever it displaced.
 */
#include "platform/system/device_registry.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

DeviceRegistry& DeviceRegistry::shared() {
    return *backend_slot<DeviceRegistry>().get(SimulatedSystem::install_default);
}

std::shared_ptr<DeviceRegistry> DeviceRegistry::install(std::shared_ptr<DeviceRegistry> registry) {
    return backend_slot<DeviceRegistry>().install(std::move(registry));
}

}  // namespace platform
