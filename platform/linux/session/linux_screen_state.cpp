/*
 * Merges three sources into locked(): logind's LockedHint through the session's
 * locked_hint_changed signal, ActiveChanged from either screen-saver interface on the session bus,
 * and the X11 probe, polled on the Clock while followers_ is above zero. Each handler stores what
 * it heard and calls update(), which compares locked() with reported_ and posts only on a change.
 * Tokens from follow() share followers_ through a weak pointer, and the poll chain reschedules
 * itself until the count is zero.
 */
#include "platform/linux/session/linux_screen_state.h"

#include <exception>

#include "platform/linux/session/session_log.h"
#include "platform/notifications/notification_center.h"

namespace platform {
namespace {

constexpr const char* kScreenSaverInterfaces[] = {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"};

}  // namespace

LinuxScreenState::LinuxScreenState(std::shared_ptr<LogindSession> session, QDBusConnection session_bus,
                                   LockerProbe x11_locker)
    : session_(std::move(session)), session_bus_(std::move(session_bus)), x11_locker_(std::move(x11_locker)) {
    connect(session_.get(), &LogindSession::locked_hint_changed, this, &LinuxScreenState::on_locked_hint);
    if (session_bus_.isConnected()) {
        // From whoever offers it, on whatever path it uses (GNOME and KDE differ).
        for (const char* interface : kScreenSaverInterfaces) {
            // Empty service and path match any sender and any object path.
            session_bus_.connect(QString(), QString(), interface, "ActiveChanged", this, SLOT(on_active_changed(bool)));
        }
    }
    // A hint already known at construction sets the starting point now; otherwise the first
    // locked_hint_changed does it.
    if (session_->locked_hint()) on_locked_hint();
}

LinuxScreenState::~LinuxScreenState() {
    // The pending task captures this, so it must not run after destruction.
    if (poll_task_) poll_clock_->cancel(*poll_task_);
    if (!session_bus_.isConnected()) return;
    for (const char* interface : kScreenSaverInterfaces) {
        session_bus_.disconnect(QString(), QString(), interface, "ActiveChanged", this, SLOT(on_active_changed(bool)));
    }
}

std::optional<bool> LinuxScreenState::locked() const {
    auto hint = session_->locked_hint();
    // Any source saying locked wins: for example, LockedHint false but an active screen saver
    // gives true.
    if ((hint && *hint) || screen_saver_active_ || x11_locked_) return true;
    if (hint || screen_saver_heard_ || x11_heard_) return false;
    return std::nullopt;
}

ListenerSubscription LinuxScreenState::follow() {
    ++*followers_;
    // The first follower starts polling at once; later ones join the chain already running.
    if (x11_locker_ && !poll_task_) schedule_poll(0);
    std::weak_ptr<std::size_t> weak = followers_;
    return ListenerSubscription([weak] {
        if (auto count = weak.lock()) --*count;
    });
}

void LinuxScreenState::schedule_poll(double delay) {
    poll_clock_ = Clock::shared_pointer();
    poll_task_ = poll_clock_->schedule_at(poll_clock_->now() + delay, [this] {
        // Cleared first, so that follow() can start a new chain once this one has stopped.
        poll_task_.reset();
        // The last follower gone: polling stops until the next one comes.
        if (*followers_ == 0) return;
        poll();
        schedule_poll(kLockerPollSeconds);
    });
}

void LinuxScreenState::poll() {
    Result<bool> locker_up = Result<bool>::failure("no answer");
    try {
        locker_up = x11_locker_();
    } catch (const std::exception& error) {
        locker_up = Result<bool>::failure(error.what());
    }
    if (!locker_up.ok()) {
        // Once, not every second.
        if (!x11_failure_logged_)
            write_session_log("Cannot tell whether an X11 screen locker is up: " + locker_up.error()->description);
        x11_failure_logged_ = true;
        return;
    }
    // A success rearms the log, so the next run of failures is reported once again.
    x11_failure_logged_ = false;
    x11_heard_ = true;
    x11_locked_ = locker_up.value();
    update();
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
    // Before any starting point, a reported_ of none counts as unlocked, so only a lock is posted
    // then.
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
        // An observer's exception is logged here and does not reach the signal or timer that led
        // to this post.
        DistributedNotificationCenter::default_center().post(name);
    } catch (const std::exception& error) {
        write_session_log(std::string("An observer of ") + name + " failed: " + error.what());
    } catch (...) {
        write_session_log(std::string("An observer of ") + name + " failed");
    }
}

}  // namespace platform
