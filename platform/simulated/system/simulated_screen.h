#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/simulated/system/simulated_user_account.h"
#include "platform/system/listener_list.h"

namespace platform {

// The screen of the simulated system: locked or unlocked, with a lock-screen
// password field that keystrokes go to while it is locked. Every change is
// announced system-wide ("com.apple.screenIsLocked" / "com.apple.screenIsUnlocked"
// on the distributed notification centre) after a settable delay on the clock.
// Programs' requests (a lock request, a typed password) are obeyed or ignored
// as set; what the user does by hand is always obeyed.
class SimulatedScreen : public std::enable_shared_from_this<SimulatedScreen> {
public:
    enum class Response { obey, ignore };

    struct Keystroke {
        enum class Kind { text, return_key };
        Kind kind = Kind::text;
        // Characters typed (bytes of UTF-8); what they were is not kept.
        std::size_t length = 0;
        bool while_locked = false;
    };

    static constexpr const char* kScreenIsLockedNotification = "com.apple.screenIsLocked";
    static constexpr const char* kScreenIsUnlockedNotification = "com.apple.screenIsUnlocked";
    static constexpr double kDefaultAnnouncementDelay = 0.2;
    static constexpr std::size_t kKeystrokeCapacity = 10000;

    // The password of `console_user` unlocks the screen.
    explicit SimulatedScreen(std::shared_ptr<SimulatedUserAccount> console_user);

    bool locked() const { return locked_; }

    void set_response(Response response) { response_ = response; }
    Response response() const { return response_; }
    // Seconds between a change and its announcement; negative is refused
    // with std::invalid_argument.
    void set_announcement_delay(double seconds);
    double announcement_delay() const { return delay_; }

    // A program asks for the screen to be locked at once.
    void request_lock();
    // The user locks the screen, or unlocks it by typing the password at the
    // lock screen.
    void lock_by_user();
    void unlock_by_user();

    // Keystrokes sent by programs. While locked they fill the password field,
    // and Return submits it: the login password unlocks, anything else clears
    // the field. While unlocked they go to the application in front.
    void type_text(const std::string& text);
    void press_return();
    // The newest kKeystrokeCapacity keystrokes, so a long run does not grow
    // without end.
    const std::deque<Keystroke>& keystrokes() const { return keystrokes_; }
    std::size_t failed_unlock_attempts() const { return failed_attempts_; }
    std::size_t lock_requests() const { return lock_requests_; }

    bool display_awake() const { return display_awake_; }
    std::size_t display_wakes() const { return display_wakes_; }
    void wake_display();
    void sleep_display() { display_awake_ = false; }

    // Called at once on every change of the lock state (the announcement
    // follows after the delay).
    [[nodiscard]] ListenerSubscription on_change(std::function<void(bool locked)> listener) {
        return listeners_.add(std::move(listener));
    }

private:
    void change(bool locked);
    void record(Keystroke keystroke);

    std::shared_ptr<SimulatedUserAccount> console_user_;
    bool locked_ = false;
    Response response_ = Response::obey;
    double delay_ = kDefaultAnnouncementDelay;
    std::string field_;
    std::deque<Keystroke> keystrokes_;
    std::size_t failed_attempts_ = 0;
    std::size_t lock_requests_ = 0;
    bool display_awake_ = true;
    std::size_t display_wakes_ = 0;
    ListenerList<bool> listeners_;
};

}  // namespace platform
