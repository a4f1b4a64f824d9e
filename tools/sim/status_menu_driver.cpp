/*
 * Finds the application's status menu among the top-level windows and drives it as a user would.
 * menu() opens it, reports each item through say_ as one line, then hides it; choose() opens it
 * and clicks the item whose shown title equals the command's first argument. Both look the menu up
 * afresh on each call through status_menu(). A missing menu, a missing title or a disabled item in
 * choose() becomes a ScenarioError naming the command's line.
 */
#include "tools/sim/status_menu_driver.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <cstring>

#include "gui/status/status_menu_item.h"
#include "tools/sim/scenario_error.h"

namespace {

// Opens the menu where a status item's menu opens, so it decides again what
// its items show.
void open(QMenu* menu) {
    // Only a hidden menu is popped up, so a menu that is already open stays where it is.
    if (!menu->isVisible()) menu->popup(QPoint(0, 0));
}

}  // namespace

QMenu* StatusMenuDriver::status_menu() {
    // A replaced menu is deleted once control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMenu* found = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // If several windows have the class name StatusMenu, the last one listed is kept.
        if (std::strcmp(window->metaObject()->className(), "StatusMenu") == 0) found = qobject_cast<QMenu*>(window);
    }
    return found;
}

void StatusMenuDriver::menu() {
    QMenu* menu = status_menu();
    if (!menu) {
        say_("menu: none");
        return;
    }
    open(menu);
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            say_("menu: ---");
            continue;
        }
        std::string line = "menu: " + StatusMenuItem::shown_title(*action);
        if (!action->isEnabled()) line += " [disabled]";
        if (action->isChecked()) line += " [checked]";
        if (!action->shortcut().isEmpty()) {
            line += " [key " + action->shortcut().toString(QKeySequence::NativeText).toStdString() + "]";
        }
        say_(line);
    }
    // Hiding the menu afterwards means the next menu or choose pops it up again, and the items are
    // decided anew.
    menu->hide();
}

void StatusMenuDriver::choose(const ScenarioCommand& command) {
    QMenu* menu = status_menu();
    if (!menu) throw ScenarioError(command.line, "choose: the application has no status menu");
    open(menu);
    const std::string& title = command.arguments[0];
    for (QAction* action : menu->actions()) {
        // Items are matched by the title StatusMenuItem::shown_title gives, and the first match
        // wins.
        if (action->isSeparator() || StatusMenuItem::shown_title(*action) != title) continue;
        if (!action->isEnabled()) {
            menu->hide();
            throw ScenarioError(command.line, "choose: \"" + title + "\" is disabled");
        }
        // Clicking the centre of the item's rectangle lets the menu handle the choice as a real
        // mouse click.
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
        return;
    }
    menu->hide();
    throw ScenarioError(command.line, "choose: the status menu has no item \"" + title + "\"");
}
