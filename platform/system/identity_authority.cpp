#include "platform/system/identity_authority.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

IdentityAuthority& IdentityAuthority::default_identity_authority() {
    return *backend_slot<IdentityAuthority>().get(SimulatedSystem::install_default);
}

std::shared_ptr<IdentityAuthority> IdentityAuthority::install(std::shared_ptr<IdentityAuthority> authority) {
    return backend_slot<IdentityAuthority>().install(std::move(authority));
}

}  // namespace platform
