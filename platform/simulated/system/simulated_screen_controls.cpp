/*
 * Passes lock and wake requests to the shared screen unless they are switched off, and counts live
 * follow() tokens through a shared counter.
 */
#include "platform/simulated/system/simulated_screen_controls.h"

namespace platform {

Status SimulatedScreenControls::lock_screen() {
    if (!lock_available_) {
        ++lock_failures_;
        return Status::failure("The session cannot be locked.");
    }
    screen_->request_lock();
    return Status::success();
}

Status SimulatedScreenControls::wake_display() {
    if (!waker_available_) return Status::failure("There is no display to wake.");
    screen_->wake_display();
    return Status::success();
}

ListenerSubscription SimulatedScreenControls::follow() {
    ++*followers_;
    // The counter is captured by shared pointer, so a token that outlives the controls still has a
    // counter to decrement.
    return ListenerSubscription([followers = followers_] { --*followers; });
}

}  // namespace platform
