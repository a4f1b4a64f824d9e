/*
 * Shows one line of text in a floating window with a clear background, placed in the main screen's
 * upper right corner below the status bar. It reports the first click to a callback and fades out
 * when dismissed. The window is loaded on the first present(), and only then: if that load fails,
 * every later call to present() does nothing. Each notification gets its id from a process-wide
 * atomic counter, and the window's click handler holds only a weak reference to the notification.
 */
#include "core/user_notification.h"

#include <atomic>

#include "platform/ui/window_system.h"

namespace {

UserNotification::Id next_id() {
    static std::atomic<UserNotification::Id> counter{0};
    // Pre-increment makes the first id 1, so 0 is never an id. The atomic counter keeps ids
    // distinct across threads.
    return ++counter;
}

}  // namespace

UserNotification::UserNotification(std::string text, Callback callback)
    : id_(next_id()), text_(std::move(text)), callback_(std::move(callback)) {}

UserNotification::~UserNotification() = default;

void UserNotification::set_label(const std::string& text) {
    // Before the window is loaded this does nothing; awakeFromNib applies text_ once the window
    // exists.
    if (window_) window_->set_outlet_text(LABEL_OUTLET, text);
}

std::string UserNotification::label() const {
    return window_ ? window_->outlet_text(LABEL_OUTLET) : std::string();
}

void UserNotification::present() {
    if (!window_loaded_) {
        // The flag is set before loading, so a failed load is never retried.
        window_loaded_ = true;
        window_ = platform::WindowSystem::shared().load_window(INTERFACE_NAME);
        if (window_) awakeFromNib();
    }
    if (window_) window_->show();
}

void UserNotification::awakeFromNib() {
    if (!window_) return;
    window_->set_floating_level();
    window_->set_clear_background();
    set_label(text_);
    // Our windows never cascade, so the place given next is kept.
    _send_window_to_upper_right_corner();
    // Only the first click counts, and it never reaches the default handling.
    auto clicked = std::make_shared<bool>(false);
    std::weak_ptr<UserNotification> controller = weak_from_this();
    window_->set_mouse_down_handler([clicked, controller] {
        if (*clicked) return;
        if (auto notification = controller.lock()) notification->_window_did_receive_click();
        *clicked = true;
    });
}

void UserNotification::_send_window_to_upper_right_corner() {
    if (!window_) return;
    platform::Size screen = _screen_frame();
    platform::Size frame = window_->frame_size();
    double thickness = _status_bar_thickness();
    // Example: on a 1440×900 screen with a 300×80 window, a 24-point bar and both margins at 10,
    // the origin is (1130, 786).
    window_->set_frame_origin(
        {screen.width - frame.width - MARGIN_LEFT, screen.height - thickness - frame.height - MARGIN_TOP});
}

platform::Size UserNotification::_screen_frame() const {
    return platform::WindowSystem::shared().main_screen_size();
}

double UserNotification::_status_bar_thickness() const {
    return platform::WindowSystem::shared().status_bar_thickness();
}

void UserNotification::_window_did_receive_click() {
    if (!callback_) return;
    // The callback usually cancels this notification, which clears the
    // callback and lets the centre drop the notification: both stay alive
    // until the call returns.
    auto self = weak_from_this().lock();
    // A copy is kept because dismiss(), if called from within the callback, clears callback_ while
    // the call is still running.
    auto callback = callback_;
    callback(*this);
}

void UserNotification::_fade_out() {
    if (!window_) return;
    std::weak_ptr<platform::Window> weak = window_;
    window_->animate_alpha(0.0, FADE_DURATION, [weak] {
        if (auto window = weak.lock()) {
            // Once faded, the window is ordered out and set back to full opacity, so the next show
            // is not invisible. A window already released is skipped.
            window->order_out();
            window->set_alpha(1.0);
        }
    });
}

void UserNotification::dismiss() {
    // Cleared first, so a click arriving during the fade returns early in
    // _window_did_receive_click.
    callback_ = nullptr;
    _fade_out();
    if (window_) window_->close();
}
