#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "platform/simulated/system/simulated_screen.h"
#include "platform/system/display_waker.h"
#include "platform/system/screen_locker.h"
#include "platform/system/screen_state.h"

namespace platform {

// The screen facilities of the simulated system, all on one simulated screen:
// its lock action, its display and its state (which the screen announces
// itself on every change, followed or not).
class SimulatedScreenControls : public ScreenLocker, public DisplayWaker, public ScreenState {
public:
    explicit SimulatedScreenControls(std::shared_ptr<SimulatedScreen> screen) : screen_(std::move(screen)) {}

    Status lock_screen() override;
    Status wake_display() override;
    std::optional<bool> locked() const override { return screen_->locked(); }
    ListenerSubscription follow() override;

    // How many follow() tokens live now.
    std::size_t followers() const { return *followers_; }

    // A system without a usable lock action, or without a display to wake:
    // the request fails and changes nothing.
    void set_lock_available(bool available) { lock_available_ = available; }
    void set_display_waker_available(bool available) { waker_available_ = available; }
    std::size_t lock_failures() const { return lock_failures_; }

private:
    std::shared_ptr<SimulatedScreen> screen_;
    bool lock_available_ = true;
    bool waker_available_ = true;
    std::size_t lock_failures_ = 0;
    std::shared_ptr<std::size_t> followers_ = std::make_shared<std::size_t>(0);
};

}  // namespace platform
