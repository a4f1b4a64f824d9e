#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "gui/app_delegate.h"
#include "gui/launch_arguments.h"
#include "platform/backends/install_backends.h"
#include "platform/bundle/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/system/system_log.h"
#include "platform/text/escaped_line.h"

namespace {

// Owns the bundle identifier as a name on the session bus for the life of the
// process: that is how the login-item launcher sees that Tarnwick already
// runs. Asked without waiting; a second copy started by hand just does not
// get the name. Without a session bus nothing counts as running.
void claim_bus_name() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto identifier = platform::Bundle::main().bundle_identifier();
    if (!bus.isConnected() || !identifier) return;
    QDBusMessage request =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    constexpr unsigned kDoNotQueue = 4;
    request << QString::fromStdString(*identifier) << kDoNotQueue;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(request), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher](QDBusPendingCallWatcher*) {
        QDBusPendingReply<unsigned> reply = *watcher;
        constexpr unsigned kPrimaryOwner = 1;
        if (reply.isError() || reply.value() != kPrimaryOwner)
            platform::SystemLog::shared().write("Another copy of Tarnwick is running");
        watcher->deleteLater();
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // A status-bar application: closing its window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    LaunchArguments::set_arguments(std::vector<std::string>(argv, argv + argc));

    platform::InstalledBackends backends;
    try {
        backends = platform::install_backends(platform::backend_kind_from_environment());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Tarnwick: %s\n", error.what());
        return 2;
    }
    // What a boundary catches (the start-up's among them) goes to the system
    // log, where a program started at login is looked after, and to standard
    // error as before.
    platform::set_exception_reporter([](const std::string& line) {
        std::fprintf(stderr, "%s\n", platform::escaped_line(line).c_str());
        platform::SystemLog::shared().write(line);
    });
    claim_bus_name();

    AppDelegate delegate;
    // Launching has finished once the main loop runs.
    QTimer::singleShot(0, &application, [&delegate] {
        try {
            delegate.applicationDidFinishLaunching();
        } catch (...) {
            platform::report_current_exception("the start-up");
        }
    });
    application.exec();
    return 0;
}
