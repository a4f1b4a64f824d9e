#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "components/crash_reporter/crash_reporter_manager.h"
#include "tools/sim/main_window_driver.h"
#include "tools/sim/scenario_command.h"
#include "tools/sim/status_menu_driver.h"

// Drives the application's real windows as a user would (typing key by key,
// clicking buttons) and prints what they show, one line each:
//   panel: ...   sheet: / info: / button: ...   screenshot: PATH
// and, through MainWindowDriver, the main window's lines.
// Each operation is one scenario command; a command that has nothing to act
// on (no sheet, no such button) is refused with ScenarioError.
class AppDelegate;

class ApplicationDriver {
public:
    using Say = std::function<void(const std::string& line)>;

    // `screenshots` is the folder that screenshot writes into.
    ApplicationDriver(Say say, std::string screenshots);
    ~ApplicationDriver();
    ApplicationDriver(const ApplicationDriver&) = delete;
    ApplicationDriver& operator=(const ApplicationDriver&) = delete;

    // Runs one of the application's commands: launch, panel, field, sheet, type, press,
    // confirm, cancel and screenshot.
    void execute(const ScenarioCommand& command);

    // Whether the application ended the process (as "fsm" and Quit do); the
    // run stops there.
    bool ended() const { return ended_; }

private:
    void launch(const ScenarioCommand& command);
    // The application ends the process with `status`: told once.
    void end(int status);
    void panel();
    void field(const ScenarioCommand& command);
    void sheet();
    void type(const ScenarioCommand& command);
    void press(const ScenarioCommand& command);
    void confirm(const ScenarioCommand& command, bool accept);
    void screenshot(const ScenarioCommand& command);

    // The sheet on the main window, else the modal dialog in front; null
    // when there is none.
    QWidget* front() const;
    QWidget* require_front(const ScenarioCommand& command) const;
    static void click(const ScenarioCommand& command, QAbstractButton* button);

    Say say_;
    std::string screenshots_;
    MainWindowDriver main_window_;
    StatusMenuDriver status_menu_;
    // The simulated application reports crashes into a folder of the run's
    // own, never into the user's.
    QTemporaryDir crash_folder_;
    std::unique_ptr<components::CrashReporterManager> crash_reporter_;
    std::unique_ptr<AppDelegate> delegate_;
    bool launched_ = false;
    bool ended_ = false;
};
