/*
 * Reaches the shared power-assertions backend through its process-wide slot, defaulting to the
 * simulated system when empty; install() replaces it and returns what was there.
 */
#include "platform/system/power_assertions.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

PowerAssertions& PowerAssertions::shared() {
    return *backend_slot<PowerAssertions>().get(SimulatedSystem::install_default);
}

std::shared_ptr<PowerAssertions> PowerAssertions::install(std::shared_ptr<PowerAssertions> assertions) {
    return backend_slot<PowerAssertions>().install(std::move(assertions));
}

}  // namespace platform
