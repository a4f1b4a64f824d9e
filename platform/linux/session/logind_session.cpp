/*
 * Resolves this process's logind session path asynchronously, first by PID and then, when that
 * fails and a session id is known, by that id, ending in the ready or failed state. Until then
 * Lock and Unlock requests wait in pending_ and are sent or logged once the state settles. Once
 * ready, it follows the session's LockedHint through PropertiesChanged plus one initial Get,
 * emitting locked_hint_changed on each new value. Every D-Bus call here is asynchronous, and their
 * errors reach only the session log.
 */
#include "platform/linux/session/logind_session.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <cstdlib>
#include <exception>

#include "platform/linux/session/session_log.h"

namespace platform {
namespace {

constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kLockedHint = "LockedHint";

std::optional<QString> session_id_from_environment() {
    const char* id = std::getenv("XDG_SESSION_ID");
    if (!id || !*id) return std::nullopt;
    return QString::fromLocal8Bit(id);
}

}  // namespace

LogindSession::LogindSession(QDBusConnection system_bus, qint64 pid, std::optional<QString> session_id)
    : bus_(std::move(system_bus)), session_id_(std::move(session_id)) {
    // An empty id counts as none, so the by-id fallback is then never tried.
    if (session_id_ && session_id_->isEmpty()) session_id_.reset();
    if (!bus_.isConnected()) {
        // Known at once, so that calls fail at once; failed() is emitted once
        // the caller had the chance to connect to it.
        fail(describe_dbus_failure("the system bus is not connected", bus_.lastError()), false);
        QMetaObject::invokeMethod(
            this, [this] { emit failed(); }, Qt::QueuedConnection);
        return;
    }
    look_up_by_pid(pid);
}

LogindSession::LogindSession(QDBusConnection system_bus)
    : LogindSession(std::move(system_bus), ::getpid(), session_id_from_environment()) {}

LogindSession::~LogindSession() {
    if (!path_.isEmpty()) {
        // Undoes the connect made in become_ready(), the only place that sets path_.
        bus_.disconnect(kService, path_, kPropertiesInterface, "PropertiesChanged", this,
                        SLOT(on_properties_changed(QString, QVariantMap, QStringList)));
    }
}

void LogindSession::look_up_by_pid(qint64 pid) {
    auto message = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, "GetSessionByPID");
    // logind takes the PID as an unsigned 32-bit value.
    message << static_cast<quint32>(pid);
    // The watcher is a child of this object, so it goes away with it; on_session_path() deletes it
    // after the reply.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* w) { on_session_path(w, true); });
}

void LogindSession::look_up_by_id() {
    auto message = QDBusMessage::createMethodCall(kService, kManagerPath, kManagerInterface, "GetSession");
    message << *session_id_;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* w) { on_session_path(w, false); });
}

void LogindSession::on_session_path(QDBusPendingCallWatcher* watcher, bool by_pid) {
    watcher->deleteLater();
    QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (!reply.isError()) {
        become_ready(reply.value().path());
        return;
    }
    // Without logind on the bus the fallback would fail the same way.
    bool no_logind = reply.error().type() == QDBusError::ServiceUnknown;
    // A PID lookup that fails for any reason but a missing logind is retried once by id; that
    // reply comes back with by_pid false, so it never retries again.
    if (by_pid && session_id_ && !no_logind) {
        look_up_by_id();
        return;
    }
    auto what = by_pid ? std::string("logind knows no session of this process")
                       : "logind knows no session \"" + session_id_->toStdString() + "\"";
    // A missing logind gets its own message, whichever lookup was running.
    if (no_logind) what = "logind is not on the system bus";
    fail(describe_dbus_failure(what, reply.error()));
}

void LogindSession::become_ready(const QString& path) {
    path_ = path;
    state_ = State::ready;
    // Follow changes before reading the first value, so that none falls between.
    bus_.connect(kService, path_, kPropertiesInterface, "PropertiesChanged", this,
                 SLOT(on_properties_changed(QString, QVariantMap, QStringList)));
    read_locked_hint();
    // The queue is emptied before its closures run, so it ends up empty whatever they do.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& send : pending) send();
    // ready() comes after the queued calls are sent, so they go out before any reaction to it.
    emit ready();
}

void LogindSession::fail(const std::string& reason, bool announce) {
    state_ = State::failed;
    // failure_ is set before the queue runs, because the queued closures quote it in their log
    // lines.
    failure_ = reason;
    write_session_log("Cannot find this login session: " + reason);
    auto pending = std::move(pending_);
    pending_.clear();
    // Each queued closure now sees state_ failed and logs its purpose with failure_.
    for (auto& report : pending) report();
    if (announce) emit failed();
}

void LogindSession::read_locked_hint() {
    auto message = QDBusMessage::createMethodCall(kService, path_, kPropertiesInterface, "Get");
    message << QString(kSessionInterface) << QString(kLockedHint);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            // A failed read leaves the hint as it was and emits nothing.
            write_session_log(describe_dbus_failure("Cannot read the session's LockedHint", reply.error()));
            return;
        }
        set_locked_hint(reply.value().variant().toBool());
    });
}

void LogindSession::on_properties_changed(const QString& interface, const QVariantMap& changed,
                                          const QStringList& invalidated) {
    // Only the Session interface's properties matter; other interfaces on the same object are
    // ignored.
    if (interface != kSessionInterface) return;
    auto value = changed.find(kLockedHint);
    if (value != changed.end()) {
        set_locked_hint(value->toBool());
    } else if (invalidated.contains(kLockedHint)) {
        read_locked_hint();
    }
}

void LogindSession::set_locked_hint(bool value) {
    // The same value twice emits nothing, so listeners see only changes.
    if (locked_hint_ == value) return;
    locked_hint_ = value;
    emit locked_hint_changed();
}

Status LogindSession::lock() {
    return call_session("Lock", "Cannot lock the screen");
}

Status LogindSession::unlock() {
    return call_session("Unlock", "Cannot unlock the screen");
}

// Success means only that the call was sent or queued; its outcome is only logged later.
Status LogindSession::call_session(const char* method, const char* purpose) {
    std::string what = purpose;
    switch (state_) {
        case State::ready:
            send_session_call(method, what);
            return Status::success();
        case State::resolving:
            pending_.push_back([this, method = QString(method), what] {
                // The closure checks state_ when it runs, since the lookup may have ended either
                // way.
                if (state_ == State::ready) {
                    send_session_call(method, what);
                } else {
                    write_session_log(what + ": " + failure_);
                }
            });
            return Status::success();
        case State::failed:
            break;
    }
    // Reached only in the failed state: the failure is logged and also returned to the caller.
    auto text = what + ": " + failure_;
    write_session_log(text);
    return Status::failure(text);
}

void LogindSession::send_session_call(const QString& method, const std::string& purpose) {
    auto message = QDBusMessage::createMethodCall(kService, path_, kSessionInterface, method);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    // purpose is captured by value, because the reply arrives after this call has returned.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [purpose](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) write_session_log(describe_dbus_failure(purpose, w->error()));
    });
}

}  // namespace platform
