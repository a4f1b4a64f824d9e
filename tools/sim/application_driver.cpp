/*
 * Carries out the scenario's window commands on the application's real widgets in the same process
 * and reports what they show through `say_`. `execute` sends each command kind either to a method
 * here or to the main-window and status-menu drivers, which were given the same `say_`. `launch`
 * builds the delegate and routes the application's ways of quitting into `end`, which sets
 * `ended_` and prints the exit line once. The dialog commands act on whatever `front` returns: a
 * sheet attached to the main window if there is one, else the active modal widget. A command with
 * nothing to act on throws ScenarioError carrying its scenario line.
 */
#include "tools/sim/application_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <utility>
#include <vector>

#include "gui/app_delegate.h"
#include "gui/configuration_controller.h"
#include "gui/launch_arguments.h"
#include "gui/main_window_controller.h"
#include "gui/menu/application_responder.h"
#include "gui/sheet.h"
#include "gui/status/class_targets.h"
#include "lib/localizer.h"
#include "tools/sim/button_title.h"
#include "tools/sim/scenario_error.h"

namespace {

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The buttons the user sees on `window`: an alert's in the order default,
// alternate, other; another window's default button first, then the rest in
// the order they were made.
std::vector<QAbstractButton*> shown_buttons(QWidget* window) {
    // Visibility is checked relative to `window`, not on screen, and checkboxes are left out, so
    // only buttons that act on the dialog are listed.
    std::vector<QAbstractButton*> buttons;
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(window) && !qobject_cast<QCheckBox*>(button)) buttons.push_back(button);
    }
    // In a message box the default button ranks 0, a RejectRole button 1 and anything else 2; so
    // OK (default), Cancel (reject) and Help come out as OK, Cancel, Help. `std::stable_sort`
    // keeps the original order among buttons of the same rank.
    auto rank = [window](QAbstractButton* button) {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            if (button == box->defaultButton()) return 0;
            return box->buttonRole(button) == QMessageBox::RejectRole ? 1 : 2;
        }
        auto* push = qobject_cast<QPushButton*>(button);
        return push && push->isDefault() ? 0 : 1;
    };
    std::stable_sort(buttons.begin(), buttons.end(),
                     [&](QAbstractButton* a, QAbstractButton* b) { return rank(a) < rank(b); });
    return buttons;
}

std::string on_off(const QCheckBox* box) {
    return box->isChecked() ? "on" : "off";
}

// Finds the settings panel's widget by object name. A missing widget throws std::logic_error
// rather than ScenarioError, so the message carries no scenario line.
template <class T>
T* outlet(QWidget* view, const char* name) {
    auto* found = view->findChild<T*>(QString::fromLatin1(name));
    if (!found) throw std::logic_error(std::string("the settings panel has no ") + name);
    return found;
}

// Replaces the field's text as a user does: select all, then type.
void type_into(QLineEdit* field, const std::string& text) {
    // Ctrl+A selects the whole text, so the typed text replaces it: a field showing "25" that gets
    // "30" ends as "30", not "2530".
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Typing an empty string would send no key and leave the old text in place; Backspace deletes
    // the selection instead.
    if (text.empty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field, QString::fromStdString(text));
    }
}

}  // namespace

// `say_` is declared before the two drivers, so it is already initialized when it is copied into
// them.
ApplicationDriver::ApplicationDriver(Say say, std::string screenshots)
    : say_(std::move(say)), screenshots_(std::move(screenshots)), main_window_(say_), status_menu_(say_) {}

// The application goes before the simulated platform it runs on.
ApplicationDriver::~ApplicationDriver() {
    // The delegate is destroyed first because it was handed a raw pointer to the crash reporter,
    // which must still exist while the delegate is torn down.
    delegate_.reset();
    if (crash_reporter_) crash_reporter_->stop();
    // The terminators installed by `launch` capture `this`, which is being destroyed, so they are
    // swapped for ones that only quit the event loop.
    if (launched_) {
        ApplicationResponder::shared().set_terminator(nullptr);
        MainWindowController::set_terminate([] { QCoreApplication::quit(); });
    }
}

void ApplicationDriver::end(int status) {
    // `std::exchange` returns the old flag, so only the first call prints; if Quit calls `end(0)`
    // and a later path calls `end(1)`, only "exit: 0" appears.
    if (std::exchange(ended_, true)) return;
    say_("exit: " + std::to_string(status));
}

void ApplicationDriver::execute(const ScenarioCommand& command) {
    using Kind = ScenarioCommand::Kind;
    switch (command.kind) {
        case Kind::launch:
            launch(command);
            break;
        case Kind::panel:
            panel();
            break;
        case Kind::field:
            field(command);
            break;
        case Kind::sheet:
            sheet();
            break;
        case Kind::type:
            type(command);
            break;
        case Kind::press:
            press(command);
            break;
        case Kind::confirm:
            confirm(command, true);
            break;
        case Kind::cancel:
            confirm(command, false);
            break;
        case Kind::screenshot:
            screenshot(command);
            break;
        case Kind::menu:
            status_menu_.menu();
            break;
        case Kind::choose:
            status_menu_.choose(command);
            break;
        case Kind::window:
            main_window_.window();
            break;
        case Kind::rows:
            main_window_.rows(command);
            break;
        case Kind::double_click:
            main_window_.double_click(command);
            break;
        case Kind::toggle:
            main_window_.toggle(command);
            break;
        // Kinds not listed here are handled outside this class, so reaching this branch is a logic
        // error, not a scenario error.
        default:
            throw std::logic_error("not a window command");
    }
}

// Starts the application as the program's main() does once its main loop
// runs: the simulator's own path and then the given arguments.
void ApplicationDriver::launch(const ScenarioCommand& command) {
    // `delegate_` stays set after the first launch, so any second launch is refused; the tests
    // expect "launch: the application is already running".
    if (delegate_) throw ScenarioError(command.line, "launch: the application is already running");
    // The first argument is the program's own path, in the position argv[0] holds for a real
    // start.
    std::vector<std::string> arguments{QCoreApplication::applicationFilePath().toStdString()};
    arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
    LaunchArguments::set_arguments(arguments);
    // The crash reporter has to exist before the delegate, which receives a raw pointer to it.
    crash_reporter_ = std::make_unique<components::CrashReporterManager>(crash_folder_.path().toStdString());
    // The program quits its event loop and ends with status 0; here the run
    // ends there (the status menu's and the main menu's Quit, the unsupported
    // sheet's only button).
    launched_ = true;
    ApplicationResponder::shared().set_terminator([this] { end(0); });
    MainWindowController::set_terminate([this] { end(0); });
    // The delegate's own exit callback also goes through `end`, so every way the application can
    // finish is printed once and stops the run.
    delegate_ = std::make_unique<AppDelegate>(
        platform::BuildEnvironment::development, [this](int status) { end(status); }, crash_reporter_.get(),
        [] {
            // The status menu reaches the real device tab and main window,
            // but its icon is shown on no desktop.
            ClassTargets::install();
            return std::make_unique<StatusBarController>(QDBusConnection(QStringLiteral("tarnwick-sim-no-bus")));
        });
    // Start-up runs inside this call, so its log lines, such as the login-item registration, come
    // out at the launch's virtual time.
    delegate_->applicationDidFinishLaunching();
}

void ApplicationDriver::panel() {
    // The line is built from the widgets' displayed text, so it shows what the panel holds after
    // clamping; a typed 200 reads back as 99.
    QWidget* view = ConfigurationController::view();
    auto* threshold = outlet<QLineEdit>(view, "signal_lock_field");
    std::string line = "panel: threshold=" + threshold->text().toStdString() +
                       " max_timeout=" + outlet<QLineEdit>(view, "max_timeout_field")->text().toStdString() +
                       " lock_on_signal=" + on_off(outlet<QCheckBox>(view, "lock_on_signal_checkbox")) +
                       " unlock_on_signal=" + on_off(outlet<QCheckBox>(view, "unlock_on_signal_checkbox")) +
                       " lock_on_timeout=" + on_off(outlet<QCheckBox>(view, "lock_on_timeout_checkbox")) +
                       " signal=" + outlet<QLabel>(view, "current_signal_field_1")->text().toStdString() +
                       " timeout=" + outlet<QLabel>(view, "current_timeout_field")->text().toStdString() + " " +
                       (threshold->isReadOnly() ? "read-only" : "editable");
    say_(line);
}

void ApplicationDriver::field(const ScenarioCommand& command) {
    QWidget* view = ConfigurationController::view();
    // Any first argument other than "threshold" selects the max_timeout field.
    const char* name = command.arguments[0] == "threshold" ? "signal_lock_field" : "max_timeout_field";
    auto* target = outlet<QLineEdit>(view, name);
    type_into(target, command.arguments[1]);
    // Return commits the typed text, so the application reads, clamps and stores the value the
    // same way it does for a user.
    QTest::keyClick(target, Qt::Key_Return);
}

QWidget* ApplicationDriver::front() const {
    // A sheet on the main window is preferred over any modal dialog.
    if (QWidget* window = MainWindowDriver::main_window()) {
        if (QWidget* attached = Sheet::attached(window)) return attached;
    }
    return QApplication::activeModalWidget();
}

QWidget* ApplicationDriver::require_front(const ScenarioCommand& command) const {
    QWidget* window = front();
    if (!window) {
        throw ScenarioError(command.line,
                            std::string(ScenarioCommand::name_of(command.kind)) + ": no sheet or dialog is shown");
    }
    return window;
}

void ApplicationDriver::sheet() {
    QWidget* window = front();
    if (!window) {
        say_("sheet: none");
        return;
    }
    // A message box reports its main text and its informative text on separate lines; any other
    // window reports its title.
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        say_("sheet: " + box->text().toStdString());
        if (!box->informativeText().isEmpty()) say_("info: " + box->informativeText().toStdString());
    } else {
        say_("sheet: " + window->windowTitle().toStdString());
    }
    for (auto* button : shown_buttons(window))
        say_("button: " + button_title(button) + (button->isEnabled() ? "" : " [disabled]"));
}

void ApplicationDriver::type(const ScenarioCommand& command) {
    QWidget* window = require_front(command);
    // Only a line edit that has focus and is visible inside the front window can receive text;
    // anything else is refused.
    auto* target = qobject_cast<QLineEdit*>(window->focusWidget());
    if (!target || !target->isVisibleTo(window))
        throw ScenarioError(command.line, "type: the sheet has no field in focus");
    type_into(target, command.arguments[0]);
}

void ApplicationDriver::click(const ScenarioCommand& command, QAbstractButton* button) {
    // Qt ignores clicks on a disabled button, so the command is refused rather than letting it
    // silently do nothing.
    if (!button->isEnabled()) {
        throw ScenarioError(command.line, std::string(ScenarioCommand::name_of(command.kind)) + ": the button " +
                                              quoted(button_title(button)) + " is disabled");
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

void ApplicationDriver::press(const ScenarioCommand& command) {
    const std::string& title = command.arguments[0];
    // While a sheet or dialog is in front, only its buttons are searched, even if the main window
    // has a button with the same title.
    if (QWidget* window = front()) {
        for (auto* button : shown_buttons(window)) {
            // The first match in shown order wins, so among buttons with the same title the
            // default button is pressed.
            if (button_title(button) == title) return click(command, button);
        }
    } else if (auto* button = MainWindowDriver::button_titled(title)) {
        // No sheet in front: the device tab's buttons.
        return click(command, button);
    }
    throw ScenarioError(command.line, "press: no button " + quoted(title) + " is shown");
}

void ApplicationDriver::confirm(const ScenarioCommand& command, bool accept) {
    QWidget* window = require_front(command);
    QAbstractButton* button = nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        // `escapeButton` can be null, in which case the Escape fallback below is used.
        button = accept ? box->defaultButton() : box->escapeButton();
    } else {
        // The title is compared in its translated form, because that is the text the buttons show.
        const std::string cancel_title = _("Cancel");
        for (auto* shown : shown_buttons(window)) {
            auto* push = qobject_cast<QPushButton*>(shown);
            if (accept ? (push && push->isDefault()) : button_title(shown) == cancel_title) {
                button = shown;
                break;
            }
        }
    }
    if (button) return click(command, button);
    // Confirm has no fallback and is refused, while cancel falls through to the Escape key.
    if (accept) throw ScenarioError(command.line, "confirm: the sheet has no default button");
    // What a user does when a dialog offers no Cancel: Escape.
    QTest::keyClick(window, Qt::Key_Escape);
}

void ApplicationDriver::screenshot(const ScenarioCommand& command) {
    std::vector<QWidget*> windows;
    // Only visible top-level windows are captured, sorted by title.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) windows.push_back(window);
    }
    // The same windows get the same numbers from run to run.
    std::stable_sort(windows.begin(), windows.end(),
                     [](QWidget* a, QWidget* b) { return a->windowTitle().compare(b->windowTitle()) < 0; });
    // With no window shown, nothing is written and the screenshot folder is not created.
    if (windows.empty()) {
        say_("screenshot: no window is shown");
        return;
    }
    QDir().mkpath(QString::fromStdString(screenshots_));
    const std::string& name = command.arguments[0];
    for (std::size_t i = 0; i < windows.size(); ++i) {
        std::string file = screenshots_ + "/" + name;
        // Appended, not "-" + temporary: GCC 12 at -O3 warns falsely (-Wrestrict) about that.
        if (windows.size() > 1) file.append("-").append(std::to_string(i + 1));
        file += ".png";
        // A file that cannot be saved refuses the command and reports the path it tried.
        if (!windows[i]->grab().save(QString::fromStdString(file))) {
            throw ScenarioError(command.line, "screenshot: cannot write " + file);
        }
        say_("screenshot: " + file);
    }
}
