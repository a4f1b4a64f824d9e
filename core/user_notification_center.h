#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/user_notification.h"

// Shows the application's notification windows, keeps them while they are on
// screen, ends them through the timer service, and cancels them by id.
class UserNotificationCenter {
public:
    // Seconds a simple notification stays on screen.
    static constexpr int SIMPLE_TIME = 10;

    // The one instance of the process, made on the first call.
    static UserNotificationCenter& shared();

    UserNotificationCenter() = default;
    // Stops the timers of the notifications still shown.
    ~UserNotificationCenter();
    UserNotificationCenter(const UserNotificationCenter&) = delete;
    UserNotificationCenter& operator=(const UserNotificationCenter&) = delete;

    // A line of text for SIMPLE_TIME seconds; a click brings the application
    // to the front and ends it.
    UserNotification::Id show_simple_notification(const std::string& text);
    // The text with a count of `seconds` below it, lowered once a second and
    // written on standard output; the notification ends when it reaches 0. A
    // click brings the application to the front, runs `on_click` and ends it.
    // `seconds` must be positive (std::invalid_argument otherwise).
    UserNotification::Id show_notification(const std::string& text, int seconds, std::function<void()> on_click);
    // Ends the notification of that id; an id of no shown notification is
    // ignored.
    void cancel_notification(UserNotification::Id id);

    // The notifications on screen, in the order they were shown.
    const std::vector<std::shared_ptr<UserNotification>>& notifications() const { return notifications_; }

private:
    UserNotification::Id _show(const std::shared_ptr<UserNotification>& notification);

    std::vector<std::shared_ptr<UserNotification>> notifications_;
};
