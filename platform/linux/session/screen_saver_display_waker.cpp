#include "platform/linux/session/screen_saver_display_waker.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <exception>

#include "platform/linux/session/session_log.h"

namespace platform {
namespace {

// Answers that mean "not offered here" rather than "went wrong".
bool not_offered(const QDBusError& error) {
    switch (error.type()) {
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownMethod:
            return true;
        default:
            return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

}  // namespace

ScreenSaverDisplayWaker::ScreenSaverDisplayWaker(QDBusConnection session_bus, X11Wake x11_wake)
    : bus_(std::move(session_bus)), x11_wake_(std::move(x11_wake)) {}

Status ScreenSaverDisplayWaker::wake_display() {
    if (bus_.isConnected()) {
        auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, "SimulateUserActivity");
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            bool offered = !w->isError() || !not_offered(w->error());
            if (w->isError() && offered)
                write_session_log(
                    describe_dbus_failure("Cannot wake the display through the screen saver", w->error()));
            emit answered(offered);
        });
    } else {
        QMetaObject::invokeMethod(
            this, [this] { emit answered(false); }, Qt::QueuedConnection);
    }
    if (!x11_wake_) return Status::success();
    Status woken = Status::success();
    try {
        woken = x11_wake_();
    } catch (const std::exception& error) {
        woken = Status::failure(std::string("Cannot wake the X display: ") + error.what());
    }
    if (!woken.ok()) write_session_log(woken.error()->description);
    return woken;
}

}  // namespace platform
