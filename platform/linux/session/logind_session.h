#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/status.h"

class QDBusPendingCallWatcher;

namespace platform {

// Our own login session in systemd-logind: found through GetSessionByPID of
// this process, or, when logind does not place the process in a session (a
// process started outside it), through GetSession of XDG_SESSION_ID. The
// session's object path is always taken from logind's answer: logind escapes
// session ids in paths, so a path built from an id would be wrong.
//
// Everything is asynchronous and runs on the thread of the event loop that
// owns this object. Lock and Unlock asked for before the session is found
// are sent once it is. Every failure writes one line to the system log.
class LogindSession : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kManagerPath = "/org/freedesktop/login1";
    static constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

    enum class State { resolving, ready, failed };

    // Starts looking for the session of `pid` on `system_bus`; `session_id`
    // is the fallback (normally XDG_SESSION_ID; none or empty: no fallback).
    LogindSession(QDBusConnection system_bus, qint64 pid, std::optional<QString> session_id);
    // The session of this process, with XDG_SESSION_ID as the fallback.
    explicit LogindSession(QDBusConnection system_bus);
    ~LogindSession() override;

    State state() const { return state_; }
    // The session's object path; empty until it is found.
    const QString& path() const { return path_; }
    // Why the session could not be found; empty unless failed.
    const std::string& failure() const { return failure_; }
    // The session's LockedHint as last heard; none until it is first read.
    std::optional<bool> locked_hint() const { return locked_hint_; }

    // Session.Lock() / Session.Unlock(): the session's locker puts up or
    // takes down its lock screen. Fails when the session cannot be found
    // (also logged); succeeds when the call is sent or queued. A failure of
    // the call itself is logged when logind answers.
    Status lock();
    Status unlock();

signals:
    void ready();
    void failed();
    // LockedHint was read for the first time or changed.
    void locked_hint_changed();

private slots:
    void on_properties_changed(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void look_up_by_pid(qint64 pid);
    void look_up_by_id();
    void on_session_path(QDBusPendingCallWatcher* watcher, bool by_pid);
    void become_ready(const QString& path);
    void fail(const std::string& reason, bool announce = true);
    void read_locked_hint();
    void set_locked_hint(bool value);
    Status call_session(const char* method, const char* purpose);
    void send_session_call(const QString& method, const std::string& purpose);

    QDBusConnection bus_;
    std::optional<QString> session_id_;
    State state_ = State::resolving;
    QString path_;
    std::string failure_;
    std::optional<bool> locked_hint_;
    std::vector<std::function<void()>> pending_;
};

}  // namespace platform
