#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <string>

#include "tools/sim/scenario_command.h"

// The simulator's hands and eyes on the application's main window: prints
// the window and its list of phones, double-clicks a row, clicks the device
// tab's toggles and buttons, as a user would.
//   window: TITLE WxH tab=IDENTIFIER visible|hidden   status: TEXT
//   row: N SIGNAL NAME CHARGE                          (rows from 0)
class MainWindowDriver {
public:
    using Say = std::function<void(const std::string& line)>;

    explicit MainWindowDriver(Say say) : say_(std::move(say)) {}

    // The application's main window; null before the start-up makes it.
    static QWidget* main_window();

    void window();
    void rows(const ScenarioCommand& command);
    void double_click(const ScenarioCommand& command);
    void toggle(const ScenarioCommand& command);
    // The shown, enabled button of the main window with that title; null when
    // there is none.
    static QAbstractButton* button_titled(const std::string& title);

private:
    static QWidget* require_window(const ScenarioCommand& command);

    Say say_;
};
