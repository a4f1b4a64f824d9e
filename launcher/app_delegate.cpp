/*
 * Starts the main app unless it already runs, then quits. applicationDidFinishLaunching asks the
 * injected running check; only a "not running" answer leads to the injected starter, whose failure
 * is logged before the quit is queued. The executable's path is derived from the launcher's own
 * bundle path by string work alone, without touching the disk.
 */
#include "launcher/app_delegate.h"

#include <QCoreApplication>
#include <QTimer>
#include <exception>
#include <utility>

#include "platform/system/system_log.h"

namespace launcher {

AppDelegate::AppDelegate(std::string bundle_path, RunningApplicationCheck running_check, DetachedStarter starter)
    : bundle_path_(std::move(bundle_path)), running_check_(std::move(running_check)), starter_(std::move(starter)) {}

void AppDelegate::applicationDidFinishLaunching() {
    check_if_running([this] {
        if (!launched()) platform::SystemLog::shared().write("Failed to launch Tarnwick app");
        // Quit on the next turn whatever happened: there is nothing to retry.
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    });
}

void AppDelegate::check_if_running(std::function<void()> then_launch) {
    running_check_(kMainBundleIdentifier, [then_launch = std::move(then_launch)](bool running) {
        if (running) {
            // exit(0) ends the event loop directly, so then_launch never runs in this case.
            QCoreApplication::exit(0);
            return;
        }
        then_launch();
    });
}

bool AppDelegate::launched() {
    try {
        // A standard exception from the starter counts as a failed start instead of escaping into
        // the event loop.
        return starter_(main_executable_path(), {kAutolaunchArgument});
    } catch (const std::exception&) {
        return false;
    }
}

std::string AppDelegate::main_executable_path() const {
    std::vector<std::string> components;
    std::string current;
    // Splitting on '/' drops empty pieces, so doubled or trailing slashes add no components.
    for (char c : bundle_path_) {
        if (c == '/') {
            if (!current.empty()) components.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) components.push_back(std::move(current));
    // Example: ".../X.app/Contents/Library/LoginItems/L.app" loses L.app, LoginItems and Library
    // and gains MacOS plus the program name, ending in X.app/Contents/MacOS. With fewer than three
    // components the loop stops once the list is empty.
    for (int i = 0; i < 3 && !components.empty(); ++i) components.pop_back();
    components.push_back("MacOS");
    components.push_back("Tarnwick");

    // Splitting dropped the leading slash, so it is put back; a relative bundle path gives a
    // relative result.
    std::string path = bundle_path_.starts_with('/') ? "/" : "";
    for (std::size_t i = 0; i < components.size(); ++i) path += (i == 0 ? "" : "/") + components[i];
    return path;
}

}  // namespace launcher
