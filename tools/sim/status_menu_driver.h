#pragma once

#include <QMenu>
#include <functional>
#include <string>

#include "tools/sim/scenario_command.h"

// The simulator's hands and eyes on the status item's menu: opens it as the
// user does and prints it, or chooses one of its items with the mouse.
//   menu: TITLE [disabled] [checked] [key K]      menu: ---  (a separator)
// K is the item's shortcut as the menu shows it (e.g. Ctrl+Q).
class StatusMenuDriver {
public:
    using Say = std::function<void(const std::string& line)>;

    explicit StatusMenuDriver(Say say) : say_(std::move(say)) {}

    // The status item's current menu; null while the application has none.
    static QMenu* status_menu();

    void menu();
    void choose(const ScenarioCommand& command);

private:
    Say say_;
};
