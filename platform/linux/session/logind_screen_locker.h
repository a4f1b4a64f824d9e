#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/linux/session/logind_session.h"

namespace platform {

// Locks our session through logind's Session.Lock(): logind asks the
// session's locker to put up its lock screen. The session's owner needs no
// authorisation for it. Whether it worked shows only as the screen-locked
// notification.
class LogindScreenLocker {
public:
    explicit LogindScreenLocker(std::shared_ptr<LogindSession> session) : session_(std::move(session)) {}

    // A failure text when our session is unknown (also logged), none when
    // the request is on its way.
    std::optional<std::string> lock_screen() { return session_->lock(); }

private:
    std::shared_ptr<LogindSession> session_;
};

}  // namespace platform
