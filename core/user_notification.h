#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/timer_manager.h"
#include "platform/ui/window.h"

// The controller of one small notification window of the application's own:
// it loads the window from the interface file "UserNotification" when first
// presented, sets it up floating in the upper-right corner of the main screen,
// runs its callback on the window's first click and fades the window out when
// dismissed. Made with std::make_shared (the window's click reaches it weakly).
class UserNotification : public std::enable_shared_from_this<UserNotification> {
public:
    using Id = std::int64_t;
    using Callback = std::function<void(UserNotification&)>;

    // Gap between the window's right edge and the screen's right edge.
    static constexpr double MARGIN_LEFT = 5;
    // Gap between the bottom of the status bar and the window's top edge.
    static constexpr double MARGIN_TOP = 5;
    static constexpr double FADE_DURATION = 0.3;
    static constexpr const char* INTERFACE_NAME = "UserNotification";
    static constexpr const char* LABEL_OUTLET = "label";

    // Names the interface file; the window is loaded by the first present().
    UserNotification(std::string text, Callback callback);
    ~UserNotification();
    UserNotification(const UserNotification&) = delete;
    UserNotification& operator=(const UserNotification&) = delete;

    // Unique among all notifications of the process; never reused.
    Id id() const { return id_; }
    const std::string& text() const { return text_; }
    bool has_callback() const { return static_cast<bool>(callback_); }

    // The timer-service handle of the notification's lifetime or countdown.
    const TimerManager::Handle& timer() const { return timer_; }
    void set_timer(TimerManager::Handle timer) { timer_ = std::move(timer); }

    // The text field of the outlet `label`; empty while no window is loaded.
    void set_label(const std::string& text);
    std::string label() const;

    // The loaded window, or none before the first present() (or when the
    // interface file could not be loaded).
    platform::Window* window() const { return window_.get(); }

    void present();
    void awakeFromNib();
    // Clears the callback, fades the window out and closes it at once.
    void dismiss();

    void _send_window_to_upper_right_corner();
    platform::Size _screen_frame() const;
    double _status_bar_thickness() const;
    void _window_did_receive_click();

private:
    // The window's fade: alpha to 0 over FADE_DURATION, then off screen with
    // its alpha back at 1 (nothing when the window is gone by then).
    void _fade_out();

    Id id_;
    std::string text_;
    Callback callback_;
    TimerManager::Handle timer_;
    std::shared_ptr<platform::Window> window_;
    bool window_loaded_ = false;
};
