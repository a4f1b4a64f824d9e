#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

// One user account known to an identity authority.
class UserIdentity {
public:
    virtual ~UserIdentity() = default;

    virtual uid_t posix_uid() const = 0;
    virtual std::string posix_name() const = 0;
    // True when `password` is the account's login password.
    virtual bool authenticate_with_password(const std::string& password) = 0;
};

}  // namespace platform
