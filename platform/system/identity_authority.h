#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/facility.h"
#include "platform/system/status.h"

namespace platform {

// The system's authority over local user accounts.
class IdentityAuthority : public Facility<IdentityAuthority>, public std::enable_shared_from_this<IdentityAuthority> {
public:
    static constexpr const char* kFacilityName = "identity authority";

    using Answer = std::function<void(const Result<bool>&)>;

    virtual ~IdentityAuthority() = default;

    // True when `password` is the login password of the user with that id,
    // false when it is not (or there is no such user); a failure when the
    // check could not be made. May take seconds: the system waits a while
    // before it answers a wrong password. Safe to call from any thread.
    virtual Result<bool> check_password(uid_t uid, const std::string& password) = 0;

    // The same check made away from the main thread: `answer` runs on the
    // main queue once the check is done, exactly once for each call. This
    // default makes it on a worker thread shared by every authority, one
    // check at a time in the order asked, and wipes its copy of the password
    // afterwards. The authority must be held by a shared_ptr (as an installed
    // one is); the pending check keeps it alive.
    virtual void check_password_later(uid_t uid, std::string password, Answer answer);

    // Waits until every check that the default has begun so far has been
    // made and its answer handed to the main queue (tests then run that
    // queue). Not from the worker itself.
    static void drain_checks();
};

}  // namespace platform
