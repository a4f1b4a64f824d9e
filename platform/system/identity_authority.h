#pragma once

#include <sys/types.h>

#include <string>

#include "platform/runtime/facility.h"
#include "platform/system/status.h"

namespace platform {

// The system's authority over local user accounts.
class IdentityAuthority : public Facility<IdentityAuthority> {
public:
    static constexpr const char* kFacilityName = "identity authority";

    virtual ~IdentityAuthority() = default;

    // True when `password` is the login password of the user with that id,
    // false when it is not (or there is no such user); a failure when the
    // check could not be made.
    virtual Result<bool> check_password(uid_t uid, const std::string& password) = 0;
};

}  // namespace platform
