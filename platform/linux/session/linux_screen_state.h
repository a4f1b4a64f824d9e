#pragma once

#include <QDBusConnection>
#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/session/logind_session.h"
#include "platform/system/listener_list.h"

namespace platform {

// Whether the session's screen is locked, as Linux tells it: the session's
// LockedHint in logind (set by GNOME Shell, KDE's locker and other
// logind-aware lockers), or, for lockers that leave LockedHint alone, the
// ActiveChanged signal of org.freedesktop.ScreenSaver or org.gnome.ScreenSaver
// on the session bus. The screen counts as locked while any of them says so.
// Each change posts "com.apple.screenIsLocked" or "com.apple.screenIsUnlocked"
// on the distributed notification centre, once, in the order they happen. The
// first LockedHint read is where we start from, not a change.
class LinuxScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kScreenIsLockedNotification = "com.apple.screenIsLocked";
    static constexpr const char* kScreenIsUnlockedNotification = "com.apple.screenIsUnlocked";

    LinuxScreenState(std::shared_ptr<LogindSession> session, QDBusConnection session_bus);
    ~LinuxScreenState() override;

    // Locked or not; none while no source has said anything yet.
    std::optional<bool> locked() const;
    // While a token lives, changes that cost work to notice are followed too.
    [[nodiscard]] ListenerSubscription follow();
    std::size_t followers() const { return *followers_; }

private slots:
    void on_active_changed(bool active);

private:
    void on_locked_hint();
    void update();
    void post(bool locked);

    std::shared_ptr<LogindSession> session_;
    QDBusConnection session_bus_;
    bool screen_saver_heard_ = false;
    bool screen_saver_active_ = false;
    std::optional<bool> reported_;
    std::shared_ptr<std::size_t> followers_ = std::make_shared<std::size_t>(0);
};

}  // namespace platform
