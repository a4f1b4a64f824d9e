#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "components/crash_reporter/crash_reporter_manager.h"
#include "gui/main_window_controller.h"
#include "gui/menu/main_menu_bar.h"
#include "gui/status/status_bar_controller.h"
#include "platform/runtime/build_environment.h"

// The application's delegate: runs the start-up once the application has
// finished launching, and answers whether this run was started at login.
// It owns what the start-up makes for the life of the process.
class AppDelegate {
public:
    // Ends the process with an exit status; by default it ends the
    // application's main loop, whose return ends the program.
    using Exit = std::function<void(int status)>;

    // Makes the status-bar controller; by default the program's own, whose
    // icon appears through the desktop's panel on the session bus.
    using StatusBarMaker = std::function<std::unique_ptr<StatusBarController>()>;

    // The crash reporter configured at start; none: its shared manager.
    explicit AppDelegate(platform::BuildEnvironment environment = platform::build_environment(), Exit exit = {},
                         components::CrashReporterManager* crash_reporter = nullptr,
                         StatusBarMaker make_status_bar = {});
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The start-up sequence; called once, on the main thread, after the
    // application's main loop has started.
    void applicationDidFinishLaunching();

    // True when one of the process arguments is exactly "autolaunch".
    bool autolaunched() const;

    // Another start of the program asks this one to show itself: the
    // current window comes to the front, at once or, before the start-up
    // has made it, at the end of the start-up (even after "autolaunch").
    void activate();

    // In a development build, "fsm" writes the decision machine's state
    // diagram, else "fsm-status" the status-bar machine's, and the process
    // ends with status 0. Answers whether it ended the process.
    bool check_args();

    // Builds the main menu and installs it as the application's main menu.
    MainMenuBar* buildMenu();

    // Makes the main window controller; the main menu becomes its window's
    // menu bar.
    MainWindowController* buildWindow();

    // Makes the status-bar controller, whose machine starts in not_paired.
    StatusBarController* build_status_bar();

    // The main menu once built; null before.
    MainMenuBar* mainMenu() const { return mainMenu_; }
    // The main window controller once built; null before.
    MainWindowController* controller() const { return controller_.get(); }
    // The status-bar controller once built; null before.
    StatusBarController* status_bar_controller() const { return status_bar_controller_.get(); }

private:
    // Configures the crash reporter with this application's identifier from
    // Info.plist, switches automatic submission on and starts it.
    void _configure_crash_reporter();

    platform::BuildEnvironment environment_;
    Exit exit_;
    components::CrashReporterManager* crash_reporter_;
    QPointer<MainMenuBar> mainMenu_;
    // Holds the menu bar until a window takes it over.
    std::unique_ptr<MainMenuBar> menu_holder_;
    StatusBarMaker make_status_bar_;
    std::unique_ptr<MainWindowController> controller_;
    std::unique_ptr<StatusBarController> status_bar_controller_;
    bool activation_pending_ = false;
};
