/*
 * Every lock-state change goes through change(), reached by user actions and by program requests
 * the screen obeys; it clears the password field, calls listeners at once and schedules the
 * announcement on the shared clock.
 */
#include "platform/simulated/system/simulated_screen.h"

#include <cmath>
#include <stdexcept>

#include "platform/notifications/notification_center.h"
#include "platform/runtime/clock.h"

namespace platform {

SimulatedScreen::SimulatedScreen(std::shared_ptr<SimulatedUserAccount> console_user)
    : console_user_(std::move(console_user)) {}

void SimulatedScreen::set_announcement_delay(double seconds) {
    // NaN is tested on its own because it compares false with zero and would pass the sign test.
    if (std::isnan(seconds) || seconds < 0)
        throw std::invalid_argument("The screen's announcement delay must not be negative");
    delay_ = seconds;
}

void SimulatedScreen::request_lock() {
    ++lock_requests_;
    if (response_ == Response::obey) change(true);
}

void SimulatedScreen::lock_by_user() {
    change(true);
}

void SimulatedScreen::unlock_by_user() {
    change(false);
}

void SimulatedScreen::type_text(const std::string& text) {
    record(Keystroke{Keystroke::Kind::text, text.size(), locked_});
    if (locked_) field_ += text;
}

void SimulatedScreen::press_return() {
    record(Keystroke{Keystroke::Kind::return_key, 0, locked_});
    if (!locked_) return;
    std::string typed;
    // Swapping empties the field before the check, so the next attempt starts fresh.
    typed.swap(field_);
    // While ignoring, even the right password counts as failed; an account without a password
    // matches nothing.
    if (response_ == Response::obey && console_user_ && console_user_->matches_login_password(typed)) {
        change(false);
    } else {
        ++failed_attempts_;
    }
}

void SimulatedScreen::wake_display() {
    display_awake_ = true;
    ++display_wakes_;
}

void SimulatedScreen::change(bool locked) {
    // A repeated lock or unlock changes and announces nothing.
    if (locked_ == locked) return;
    locked_ = locked;
    field_.clear();
    std::string name = locked ? kScreenIsLockedNotification : kScreenIsUnlockedNotification;
    // The weak pointer keeps the scheduled callback from holding the screen alive; it is empty
    // unless a shared_ptr owns the screen.
    std::weak_ptr<SimulatedScreen> weak = weak_from_this();
    auto& clock = Clock::shared();
    clock.schedule_at(clock.now() + delay_, [weak, name] {
        // A screen that is gone (its system was replaced) announces nothing.
        if (weak.expired()) return;
        try {
            DistributedNotificationCenter::default_center().post(name);
        } catch (...) {
            report_current_exception(name.c_str());
        }
    });
    listeners_.notify(locked);
}

void SimulatedScreen::record(Keystroke keystroke) {
    if (keystrokes_.size() == kKeystrokeCapacity) keystrokes_.pop_front();
    keystrokes_.push_back(keystroke);
}

}  // namespace platform
