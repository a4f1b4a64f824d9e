#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QString>
#include <QVariantList>
#include <memory>
#include <stdexcept>

#include "tests/support/event_wait.h"
#include "tests/support/private_bus.h"

namespace testing_support {

// python-dbusmock's logind on a private bus, with one session of ours whose
// id is escaped in its path the way logind escapes it ("7" -> "_37"), and
// GetSessionByPID answering for one process only. The test plays the locker
// by setting LockedHint.
class LogindMock {
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kManagerPath = "/org/freedesktop/login1";
    static constexpr const char* kSessionId = "7";
    static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/_37";
    static constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

    // `our_pid`: the process GetSessionByPID knows; GetSession knows kSessionId.
    LogindMock(PrivateBus& bus, QDBusConnection connection, qint64 our_pid)
        : connection_(std::move(connection)), service_(bus.start_mock({"--system", "-t", "logind"}, kService)) {
        call(kManagerPath, kMockInterface, "AddSession", {"_37", "seat0", 1000u, "tester", true});
        auto unknown = [](const char* what) {
            return QString(
                       "    raise dbus.exceptions.DBusException('%1', "
                       "name='org.freedesktop.login1.NoSessionForPID')\n")
                .arg(what);
        };
        add_manager_method("GetSessionByPID", "u", "o",
                           QString("if args[0] != %1:\n").arg(our_pid) + unknown("no session for this process") +
                               QString("ret = '%1'\n").arg(kSessionPath));
        add_manager_method("GetSession", "s", "o",
                           QString("if args[0] != '%1':\n").arg(kSessionId) + unknown("no such session") +
                               QString("ret = '%1'\n").arg(kSessionPath));
    }

    // A blocking call from the test's side; throws when it fails.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) {
        auto message = QDBusMessage::createMethodCall(kService, path, interface, method);
        message.setArguments(arguments);
        auto reply = connection_.call(message);
        if (reply.type() != QDBusMessage::ReplyMessage)
            throw std::runtime_error(method.toStdString() + " failed: " + reply.errorMessage().toStdString());
        return reply;
    }

    // Sets the session's LockedHint as a locker does, and runs the event loop
    // until the answer is back: the change signal, sent before it on the same
    // connection, has then been handled too.
    void set_locked_hint(bool locked) {
        settle(QDBusMessage::createMethodCall(kService, kSessionPath, "org.freedesktop.login1.Session", "SetLockedHint")
               << locked);
    }

    // Sends `message` asynchronously and runs the event loop until it is answered.
    void settle(const QDBusMessage& message) {
        QDBusPendingCallWatcher watcher(connection_.asyncCall(message));
        if (!wait_until([&] { return watcher.isFinished(); }))
            throw std::runtime_error("No answer to " + message.member().toStdString());
        // The answer's own event may still be queued behind the signals.
        QCoreApplication::processEvents();
        if (watcher.isError())
            throw std::runtime_error(message.member().toStdString() +
                                     " failed: " + watcher.error().message().toStdString());
    }

    BusService& service() { return *service_; }

private:
    void add_manager_method(const QString& name, const QString& in, const QString& out, const QString& code) {
        call(kManagerPath, kMockInterface, "AddMethod", {"org.freedesktop.login1.Manager", name, in, out, code});
    }

    QDBusConnection connection_;
    std::unique_ptr<BusService> service_;
};

}  // namespace testing_support
