#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/session/logind_session.h"
#include "platform/runtime/clock.h"
#include "platform/system/listener_list.h"
#include "platform/system/screen_state.h"
#include "platform/system/status.h"

namespace platform {

// Whether the session's screen is locked, as Linux tells it: the session's
// LockedHint in logind (set by GNOME Shell, KDE's locker and other
// logind-aware lockers), or, for lockers that leave LockedHint alone, the
// ActiveChanged signal of org.freedesktop.ScreenSaver or org.gnome.ScreenSaver
// on the session bus, or, for plain X11 lockers that announce nothing, a
// probe that looks for one holding the keyboard (asked about once a second,
// and only while someone follows the state through a follow() token). The
// screen counts as locked while any of them says so.
// Each change posts "com.apple.screenIsLocked" or "com.apple.screenIsUnlocked"
// on the distributed notification centre, once, in the order they happen. The
// first LockedHint read is where we start from, not a change.
class LinuxScreenState : public QObject, public ScreenState {
    Q_OBJECT
public:
    static constexpr double kLockerPollSeconds = 1.0;
    // Whether a plain X11 locker has the screen; a failure when it cannot
    // tell (no display, say).
    using LockerProbe = std::function<Result<bool>()>;

    // `x11_locker` may be empty (no X display).
    LinuxScreenState(std::shared_ptr<LogindSession> session, QDBusConnection session_bus, LockerProbe x11_locker = {});
    ~LinuxScreenState() override;

    // Locked or not; none while no source has said anything yet.
    std::optional<bool> locked() const override;
    // While a token lives, changes that cost work to notice (an X11 locker)
    // are followed too. Main thread only, like everything here.
    [[nodiscard]] ListenerSubscription follow() override;
    std::size_t followers() const { return *followers_; }

private slots:
    void on_active_changed(bool active);

private:
    void on_locked_hint();
    void schedule_poll(double delay);
    void poll();
    void update();
    void post(bool locked);

    std::shared_ptr<LogindSession> session_;
    QDBusConnection session_bus_;
    bool screen_saver_heard_ = false;
    bool screen_saver_active_ = false;
    LockerProbe x11_locker_;
    bool x11_heard_ = false;
    bool x11_locked_ = false;
    bool x11_failure_logged_ = false;
    std::shared_ptr<Clock> poll_clock_;
    std::optional<Clock::TaskId> poll_task_;
    std::optional<bool> reported_;
    std::shared_ptr<std::size_t> followers_ = std::make_shared<std::size_t>(0);
};

}  // namespace platform
