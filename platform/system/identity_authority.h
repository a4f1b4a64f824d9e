#pragma once

#include <sys/types.h>

#include <memory>

#include "platform/system/user_identity.h"

namespace platform {

// The system's authority over local user accounts.
class IdentityAuthority {
public:
    virtual ~IdentityAuthority() = default;

    // The default authority of the system.
    static IdentityAuthority& default_identity_authority();
    static std::shared_ptr<IdentityAuthority> install(std::shared_ptr<IdentityAuthority> authority);

    // The identity of the user with that id, or null when there is none.
    virtual std::shared_ptr<UserIdentity> user_identity_with_posix_uid(uid_t uid) = 0;
};

}  // namespace platform
