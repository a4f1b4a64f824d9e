/*
 * Returns the process's login-items backend, having the simulated system install its default on
 * first use; install() swaps in another and returns the old one.
 */
#include "platform/system/login_items.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

LoginItems& LoginItems::shared() {
    return *backend_slot<LoginItems>().get(SimulatedSystem::install_default);
}

std::shared_ptr<LoginItems> LoginItems::install(std::shared_ptr<LoginItems> items) {
    return backend_slot<LoginItems>().install(std::move(items));
}

}  // namespace platform
