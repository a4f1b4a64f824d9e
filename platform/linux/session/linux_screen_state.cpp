#include "platform/linux/session/linux_screen_state.h"

#include <exception>

#include "platform/linux/session/session_log.h"
#include "platform/notifications/notification_center.h"

namespace platform {
namespace {

constexpr const char* kScreenSaverInterfaces[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

}  // namespace

LinuxScreenState::LinuxScreenState(std::shared_ptr<LogindSession> session, QDBusConnection session_bus)
    : session_(std::move(session)), session_bus_(std::move(session_bus)) {
    connect(session_.get(), &LogindSession::locked_hint_changed, this, &LinuxScreenState::on_locked_hint);
    if (session_bus_.isConnected()) {
        // From whoever offers it, on whatever path it uses (GNOME and KDE differ).
        for (const char* interface : kScreenSaverInterfaces) {
            session_bus_.connect(QString(), QString(), interface, "ActiveChanged", this, SLOT(on_active_changed(bool)));
        }
    }
    if (session_->locked_hint()) on_locked_hint();
}

LinuxScreenState::~LinuxScreenState() {
    if (!session_bus_.isConnected()) return;
    for (const char* interface : kScreenSaverInterfaces) {
        session_bus_.disconnect(QString(), QString(), interface, "ActiveChanged", this, SLOT(on_active_changed(bool)));
    }
}

std::optional<bool> LinuxScreenState::locked() const {
    auto hint = session_->locked_hint();
    if ((hint && *hint) || screen_saver_active_) return true;
    if (hint || screen_saver_heard_) return false;
    return std::nullopt;
}

ListenerSubscription LinuxScreenState::follow() {
    ++*followers_;
    std::weak_ptr<std::size_t> weak = followers_;
    return ListenerSubscription([weak] {
        if (auto count = weak.lock()) --*count;
    });
}

void LinuxScreenState::on_active_changed(bool active) {
    screen_saver_heard_ = true;
    screen_saver_active_ = active;
    update();
}

void LinuxScreenState::on_locked_hint() {
    // The first value read is where we start from.
    if (!reported_) {
        reported_ = locked();
        return;
    }
    update();
}

void LinuxScreenState::update() {
    bool now = locked().value_or(false);
    if (reported_.value_or(false) == now) {
        reported_ = now;
        return;
    }
    reported_ = now;
    post(now);
}

void LinuxScreenState::post(bool locked) {
    const char* name = locked ? kScreenIsLockedNotification : kScreenIsUnlockedNotification;
    try {
        DistributedNotificationCenter::default_center().post(name);
    } catch (const std::exception& error) {
        write_session_log(std::string("An observer of ") + name + " failed: " + error.what());
    } catch (...) {
        write_session_log(std::string("An observer of ") + name + " failed");
    }
}

}  // namespace platform
