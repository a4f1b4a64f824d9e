#include <QApplication>
#include <QDBusConnection>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "gui/app_delegate.h"
#include "gui/application_bus_name.h"
#include "gui/launch_arguments.h"
#include "gui/quit_signals.h"
#include "platform/backends/install_backends.h"
#include "platform/bundle/bundle.h"
#include "platform/runtime/clock.h"
#include "platform/system/system_log.h"
#include "platform/text/escaped_line.h"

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

    // The session's end (and Ctrl+C) quits as the Quit item does; watched
    // before the name is owned, so that whoever sees the name may send them.
    std::unique_ptr<QuitSignals> quit_signals;
    try {
        quit_signals = std::make_unique<QuitSignals>();
    } catch (const std::exception& error) {
        platform::SystemLog::shared().write(std::string("Signals will end Tarnwick at once: ") + error.what());
    }

    AppDelegate delegate;
    // One copy runs: it owns the bundle identifier on the session bus from
    // its start (the login-item launcher looks for it there), and a second
    // start asks it to show its window and ends. Without a session bus
    // nothing counts as running.
    ApplicationBusName bus_name(QDBusConnection::sessionBus(),
                                QString::fromStdString(platform::Bundle::main().bundle_identifier().value_or("")),
                                [&delegate] { delegate.activate(); });
    if (!bus_name.name().isEmpty() && bus_name.claim() == ApplicationBusName::Claim::running) {
        platform::SystemLog::shared().write("Another copy of Tarnwick is running");
        QString error;
        if (bus_name.activate_running_copy(&error)) return 0;
        // The bus's or the other program's text, written escaped.
        const std::string why =
            platform::escaped_line("The running copy of Tarnwick did not answer: " + error.toStdString());
        platform::SystemLog::shared().write(why);
        std::fprintf(stderr, "Tarnwick: %s\n", why.c_str());
        return 1;
    }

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
