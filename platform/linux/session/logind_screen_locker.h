#pragma once

#include <memory>

#include "platform/linux/session/logind_session.h"
#include "platform/system/screen_locker.h"

namespace platform {

// Locks our session through logind's Session.Lock(): logind asks the
// session's locker to put up its lock screen. The session's owner needs no
// authorisation for it. Whether it worked shows only as the screen-locked
// notification.
class LogindScreenLocker : public ScreenLocker {
public:
    explicit LogindScreenLocker(std::shared_ptr<LogindSession> session) : session_(std::move(session)) {}

    // Fails when our session is unknown (also logged); succeeds when the
    // request is on its way. Never waits for logind.
    Status lock_screen() override { return session_->lock(); }

private:
    std::shared_ptr<LogindSession> session_;
};

}  // namespace platform
