/*
 * Tells whether an application runs by asking the session bus daemon whether any client owns its
 * bundle identifier as a name. The call is sent asynchronously; a pending-call watcher's finished
 * handler passes the answer on and then schedules the watcher's deletion. Without a connection the
 * answer is an immediate false.
 */
#include "launcher/session_bus_running_check.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <exception>
#include <memory>
#include <utility>

#include "platform/system/system_log.h"

namespace launcher {

SessionBusRunningCheck::SessionBusRunningCheck(QDBusConnection connection) : connection_(std::move(connection)) {}

void SessionBusRunningCheck::operator()(const std::string& bundle_identifier,
                                        std::function<void(bool running)> answer) const {
    if (!connection_.isConnected()) {
        // Here answer runs synchronously, before operator() returns.
        answer(false);
        return;
    }
    auto call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    call << QString::fromStdString(bundle_identifier);
    // The watcher has no parent; the finished handler's deleteLater is what frees it, after the
    // reply has been handled.
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         // An error reply, such as a timeout, counts as not running.
                         QDBusPendingReply<bool> reply = *finished;
                         try {
                             // A bus that cannot answer knows of no running copy either.
                             answer(!reply.isError() && reply.value());
                         } catch (const std::exception& e) {
                             // An exception thrown by the answer callback is logged here rather
                             // than leaving the Qt signal handler.
                             platform::SystemLog::shared().write(std::string("Launcher: ") + e.what());
                         }
                     });
}

}  // namespace launcher
