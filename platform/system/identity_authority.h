#pragma once

#include <sys/types.h>

#include <memory>

#include "platform/runtime/facility.h"
#include "platform/system/user_identity.h"

namespace platform {

// The system's authority over local user accounts.
class IdentityAuthority : public Facility<IdentityAuthority> {
public:
    static constexpr const char* kFacilityName = "identity authority";

    virtual ~IdentityAuthority() = default;

    // The identity of the user with that id, or null when there is none.
    virtual std::shared_ptr<UserIdentity> user_identity_with_posix_uid(uid_t uid) = 0;
};

}  // namespace platform
