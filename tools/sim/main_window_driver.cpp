/*
 * Drives the application's main window for scenario commands. Each method gets the window from
 * MainWindowController and finds its children by object name or type. It then either prints what
 * it sees through the say_ callback or sends mouse clicks to the window with QTest. The list of
 * phones is the QTableView named "devices_table", and its "column_identifiers" property maps
 * column identifiers to positions. Commands that need the window go through require_window, so
 * running them before launch fails with a ScenarioError that names the line and the command.
 */
#include "tools/sim/main_window_driver.h"

#include <QLabel>
#include <QTableView>
#include <QTest>

#include "gui/main_window_controller.h"
#include "gui/views/navigating_tab_view.h"
#include "tools/sim/button_title.h"
#include "tools/sim/scenario_error.h"

namespace {

// Reads the display-role data, the text the table shows for that cell.
std::string text_of(const QModelIndex& index) {
    return index.data().toString().toStdString();
}

// Null when the window holds no table with that object name; each caller turns that into its own
// error.
QTableView* table_of(QWidget* window) {
    return window->findChild<QTableView*>(QStringLiteral("devices_table"));
}

}  // namespace

QWidget* MainWindowDriver::main_window() {
    return MainWindowController::window();
}

// The message starts with the command's written name, e.g. "rows: the application has no main
// window (launch it first)", and ScenarioError prefixes the line.
QWidget* MainWindowDriver::require_window(const ScenarioCommand& command) {
    QWidget* window = main_window();
    if (!window) {
        throw ScenarioError(command.line, std::string(ScenarioCommand::name_of(command.kind)) +
                                              ": the application has no main window (launch it first)");
    }
    return window;
}

void MainWindowDriver::window() {
    QWidget* window = main_window();
    if (!window) {
        say_("window: none");
        return;
    }
    // Stays "none" when the window has no tab view or the tab view shows no page.
    std::string tab = "none";
    if (auto* tabs = window->findChild<NavigatingTabView*>()) {
        if (QWidget* page = tabs->currentWidget())
            tab = page->property(NavigatingTabView::IdentifierProperty).toString().toStdString();
    }
    say_("window: " + window->windowTitle().toStdString() + " " + std::to_string(window->width()) + "x" +
         std::to_string(window->height()) + " tab=" + tab + " " + (window->isVisible() ? "visible" : "hidden"));
    auto* status = window->findChild<QLabel*>(QStringLiteral("status_label"));
    // A window without the status label still prints this line, with empty text.
    say_("status: " + (status ? status->text().toStdString() : std::string()));
}

void MainWindowDriver::rows(const ScenarioCommand& command) {
    QTableView* table = table_of(require_window(command));
    if (!table) throw ScenarioError(command.line, "rows: the main window has no list of phones");
    // Columns are found by identifier rather than position, so a reordered table still prints
    // signal, name and charge in that order.
    const QStringList identifiers = table->property("column_identifiers").toStringList();
    auto* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        std::string line = "row: " + std::to_string(row);
        for (const char* identifier :
             {MainWindowController::SIGNAL_COLUMN_IDENTIFER, MainWindowController::NAME_COLUMN_IDENTIFIER,
              MainWindowController::CHARGE_COLUMN_IDENTIFIER}) {
            // An identifier missing from the list gives -1 and prints "?", e.g. "row: 0 A B ?"
            // when no charge column is listed.
            int column = static_cast<int>(identifiers.indexOf(QString::fromLatin1(identifier)));
            // Appended, not " " + temporary: GCC 12 at -O3 warns falsely (-Wrestrict) about that.
            line.append(" ").append(column < 0 ? std::string("?") : text_of(model->index(row, column)));
        }
        say_(line);
    }
}

void MainWindowDriver::double_click(const ScenarioCommand& command) {
    QWidget* window = require_window(command);
    QTableView* table = table_of(window);
    if (!table || !table->isVisible())
        throw ScenarioError(command.line, "double-click: the list of phones is not shown");
    int row = command.row;
    // parse only bounds the row to 0..1000000, so the row's existence is checked here:
    // "double-click 5" on a three-row list fails with "(the list has 3)".
    if (row < 0 || row >= table->model()->rowCount()) {
        throw ScenarioError(command.line, "double-click: there is no row " + command.arguments[0] + " (the list has " +
                                              std::to_string(table->model()->rowCount()) + ")");
    }
    QModelIndex index = table->model()->index(row, 0);
    // Scrolls first so the row's rectangle lies inside the viewport and the clicks land on the
    // cell in column 0.
    table->scrollTo(index);
    QPoint centre = table->visualRect(index).center();
    // A double click is a click that selects, then a press and release
    // answered as one.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

void MainWindowDriver::toggle(const ScenarioCommand& command) {
    QWidget* window = require_window(command);
    // For example, "toggle calibrate" looks for the child named "calibrate_button"; parse allows
    // only lock_unlock and calibrate.
    const std::string name = command.arguments[0] + "_button";
    auto* button = window->findChild<QAbstractButton*>(QString::fromStdString(name));
    // A hidden button means its device tab is not the one shown, hence the message.
    if (!button || !button->isVisible()) {
        throw ScenarioError(command.line, "toggle: the device tab is not shown");
    }
    if (!button->isEnabled()) {
        throw ScenarioError(command.line, "toggle: " + command.arguments[0] + " is disabled");
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

QAbstractButton* MainWindowDriver::button_titled(const std::string& title) {
    QWidget* window = main_window();
    if (!window || !window->isVisible()) return nullptr;
    // Returns the first visible button, in findChildren order, whose button_title matches.
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button_title(button) == title) return button;
    }
    return nullptr;
}
