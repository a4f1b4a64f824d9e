/*
 * Keeps each shown notification in a list of shared pointers from _show until cancel_notification,
 * which stops its timer, dismisses its window and drops it from the list. Every end of a
 * notification runs through cancel_notification by id, whether it comes from the click callback or
 * from a timer. An id that is already gone is simply not found, so a click and a timer that both
 * try to end the same notification are harmless.
 */
#include "core/user_notification_center.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "platform/ui/window_system.h"

namespace {

// For text "Hi" and 5 seconds the label reads "Hi", with "5" on the line below.
std::string countdown_text(const std::string& text, int seconds) {
    return text + "\n" + std::to_string(seconds);
}

}  // namespace

UserNotificationCenter& UserNotificationCenter::shared() {
    static auto* instance = new UserNotificationCenter();  // lives for the whole process
    return *instance;
}

UserNotificationCenter::~UserNotificationCenter() {
    for (const auto& notification : notifications_) {
        // Only handles still set are cancelled; cancel_notification clears a handle once it has
        // cancelled it.
        if (notification->timer()) TimerManager::cancel_timer(notification->timer());
    }
}

UserNotification::Id UserNotificationCenter::show_simple_notification(const std::string& text) {
    // The callback holds the center by pointer and ends its notification by id, so a click removes
    // the notification from the list like any other cancel.
    auto notification = std::make_shared<UserNotification>(text, [this](UserNotification& shown) {
        platform::WindowSystem::shared().activate_ignoring_other_apps(true);
        cancel_notification(shown.id());
    });
    UserNotification::Id id = notification->id();
    notification->set_timer(
        TimerManager::add_timer(SIMPLE_TIME, [this, id](TimerManager::Handle) { cancel_notification(id); }));
    return _show(notification);
}

UserNotification::Id UserNotificationCenter::show_notification(const std::string& text, int seconds,
                                                               std::function<void()> on_click) {
    // The count ends only when it meets 0 exactly.
    if (seconds <= 0) throw std::invalid_argument("A countdown needs a positive number of seconds");
    auto notification = std::make_shared<UserNotification>(
        countdown_text(text, seconds), [this, on_click = std::move(on_click)](UserNotification& shown) {
            platform::WindowSystem::shared().activate_ignoring_other_apps(true);
            if (on_click) on_click();
            cancel_notification(shown.id());
        });
    UserNotification::Id id = notification->id();
    // Weak, so the timer never keeps the notification alive; once it is dismissed and released,
    // lock() fails and the label update is skipped.
    std::weak_ptr<UserNotification> weak = notification;
    // One counter shared by every copy of the timer callback, and `text` is the plain text, so
    // each tick rebuilds the label from scratch. With 3 seconds the ticks show 2, 1 and 0, and the
    // third tick cancels.
    auto remaining = std::make_shared<int>(seconds);
    notification->set_timer(TimerManager::add_periodic(1, [this, id, weak, text, remaining](TimerManager::Handle) {
        *remaining -= 1;
        std::cout << *remaining << std::endl;
        if (auto shown = weak.lock()) shown->set_label(countdown_text(text, *remaining));
        if (*remaining == 0) cancel_notification(id);
    }));
    return _show(notification);
}

UserNotification::Id UserNotificationCenter::_show(const std::shared_ptr<UserNotification>& notification) {
    // Listed before present(), which loads the window on this first call.
    notifications_.push_back(notification);
    notification->present();
    return notification->id();
}

void UserNotificationCenter::cancel_notification(UserNotification::Id id) {
    auto it = std::find_if(notifications_.begin(), notifications_.end(),
                           [id](const auto& notification) { return notification->id() == id; });
    if (it == notifications_.end()) return;
    // Held here until the end: the list lets go of it below.
    std::shared_ptr<UserNotification> notification = *it;
    if (notification->timer()) TimerManager::cancel_timer(notification->timer());
    // Cleared so that neither the destructor nor a second cancel acts on the same handle again.
    notification->set_timer(nullptr);
    notification->dismiss();
    std::erase(notifications_, notification);
}
