/*
 * Looks up the installed keychain backend, installing the simulated one on first use; install()
 * returns the previous keychain, null if none.
 */
#include "platform/system/keychain.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

Keychain& Keychain::shared() {
    return *backend_slot<Keychain>().get(SimulatedSystem::install_default);
}

std::shared_ptr<Keychain> Keychain::install(std::shared_ptr<Keychain> keychain) {
    return backend_slot<Keychain>().install(std::move(keychain));
}

}  // namespace platform
