/*
 * Tests AppDelegate's start-up as the program's main loop runs it, on the simulated platform and
 * virtual time. StartUpTest points FSMDrawer at a private temporary folder and a command recorder.
 * It builds a fresh AppDelegate for each start from the given launch arguments and build
 * environment, and restores everything in its destructor. The cases check, by environment and
 * argument, either that a state diagram is written and the process ends with status 0, or that the
 * crash reporter, menu, window, status item and login item are made. Other tests cover leftover
 * crash reports, first-start login registration, the exact autolaunch argument and activation from
 * another start.
 */
#include "gui/app_delegate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QMenu>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "gui/launch_arguments.h"
#include "gui/menu/application_responder.h"
#include "gui/status/status_item.h"
#include "gui/status/status_menu.h"
#include "gui/views/navigating_tab_view.h"
#include "lib/fsm_drawer.h"
#include "platform/bundle/bundle.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/gui/status/status_menu_driver.h"
#include "tests/support/screenshot.h"

// Reaches the diagram writer's folder and command runner, so that a start-up
// with "fsm" draws into a private folder and runs no outside tool.
struct FSMDrawerTestAccess {
    // Both return references, so assigning through them replaces the drawer's own static settings.
    static std::string& directory() { return FSMDrawer::directory(); }
    static FSMDrawer::CommandRunner& runner() { return FSMDrawer::command_runner(); }
};

namespace {

namespace fs = std::filesystem;

// The start-up as the program runs it, on the simulated platform and virtual
// time, with a user whose login password is known.
class StartUpTest : public gui_test::MainWindowTest {
protected:
    StartUpTest() {
        // The drawer's own folder and runner are saved so the destructor can put them back. The
        // replacement runner records each command and returns empty output instead of running it.
        product_folder = FSMDrawerTestAccess::directory();
        product_runner = FSMDrawerTestAccess::runner();
        FSMDrawerTestAccess::directory() = folder.string();
        FSMDrawerTestAccess::runner() = [this](const std::string& command) {
            commands.push_back(command);
            return std::string();
        };
    }
    ~StartUpTest() override {
        // The delegate is destroyed first; then the crash reporter is stopped, the shared main
        // menu cleared, the drawer's settings restored and the private folder removed.
        delegate.reset();
        crash_reporter.stop();
        ApplicationResponder::shared().set_main_menu(nullptr);
        FSMDrawerTestAccess::directory() = product_folder;
        FSMDrawerTestAccess::runner() = product_runner;
        fs::remove_all(folder);
    }

    // Starts the application with these process arguments, as the program's
    // main loop does once it runs.
    AppDelegate& start(std::vector<std::string> arguments,
                       platform::BuildEnvironment environment = platform::BuildEnvironment::development) {
        // Launch arguments are process-wide, so they are set before the delegate that reads them
        // is built.
        LaunchArguments::set_arguments(std::move(arguments));
        // Destroys any earlier delegate before the new one exists, so two never live at once.
        delegate.reset();
        delegate = std::make_unique<AppDelegate>(
            environment,
            [this](int status) {
                // Nothing of the start-up exists yet when the process ends.
                EXPECT_EQ(ApplicationResponder::shared().main_menu(), nullptr);
                EXPECT_EQ(MainWindowController::window(), nullptr);
                EXPECT_FALSE(crash_reporter.automatic_submission());
                EXPECT_EQ(delegate->status_bar_controller(), nullptr);
                // The status is recorded rather than ending the test process.
                exits.push_back(status);
            },
            &crash_reporter,
            // The status icon waits for a panel on no bus at all.
            [] { return std::make_unique<StatusBarController>(QDBusConnection(QStringLiteral("no-session-bus"))); });
        // Another start may ask before the main loop has run the start-up.
        if (activated_before_start_up) delegate->activate();
        // Runs the start-up, then lets virtual time move 0.1 seconds so timers due right after
        // launch have fired before any check.
        delegate->applicationDidFinishLaunching();
        advance(0.1);
        return *delegate;
    }

    // Registered once the simulated login items list is not empty.
    bool registered() { return !system->login_items().items().empty(); }
    // Reads the diagram the drawer wrote into the private folder. The result is empty when no file
    // was written.
    std::string diagram() const {
        std::ifstream in(folder / "state.ump");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    size_t log_lines_containing(const std::string& part) {
        size_t found = 0;
        // Counts lines, not matches: a line holding the text twice still counts once.
        for (const std::string& line : system->system_log().lines()) found += line.find(part) != std::string::npos;
        return found;
    }
    // Null when the delegate has no controller, as in starts that end early.
    QWidget* shown_window() { return delegate->controller() ? delegate->controller()->main_window() : nullptr; }
    // Reads the identifier property of the current tab, which needs a controller.
    QString selected_tab() {
        return delegate->controller()
            ->tabs()
            ->currentWidget()
            ->property(NavigatingTabView::IdentifierProperty)
            .toString();
    }

    static fs::path temporary_folder() {
        // mkdtemp fills the trailing XXXXXX in place, so the pattern must be a writable array. The
        // returned pointer points into it and is copied into the path before return.
        char pattern[] = "/tmp/tarnwick-start-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) throw std::runtime_error("cannot make a temporary folder");
        return made;
    }

    // Declared before crash_reporter, which is built from a path under it, so it is made first.
    fs::path folder = temporary_folder();
    // Reports of the test's own, in its private folder.
    components::CrashReporterManager crash_reporter{(folder / "crashes").string()};
    std::unique_ptr<AppDelegate> delegate;
    std::vector<int> exits;
    std::string product_folder;
    std::function<std::string(const std::string&)> product_runner;
    std::vector<std::string> commands;
    // When set, start calls activate before applicationDidFinishLaunching, as another start asking
    // early would.
    bool activated_before_start_up = false;
};

struct StartCase {
    const char* name;
    platform::BuildEnvironment environment;
    std::vector<std::string> arguments;
    const char* diagram;  // the machine whose diagram was written before the process ended with 0, or ""
    bool started;         // crash reporter, menu, window, status item and login item made
    bool window_in_front;
};

class StartUpCases : public StartUpTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUpCases, RunTheirStepsByEnvironmentAndArguments) {
    const StartCase& c = GetParam();
    AppDelegate& app = start(c.arguments, c.environment);
    std::string written = diagram();
    // The machine is told by its text: ForceUnlockFailed is checked first and means the decision
    // machine, otherwise Restoring means the status machine. A file with both counts as decision.
    std::string machine = written.find("ForceUnlockFailed") != std::string::npos ? "decision"
                          : written.find("Restoring") != std::string::npos       ? "status"
                                                                                 : "";
    EXPECT_EQ(machine, c.diagram);
    // A diagram run exits exactly once with status 0; every other run never exits.
    EXPECT_EQ(exits, machine.empty() ? std::vector<int>{} : std::vector<int>{0});
    EXPECT_EQ(crash_reporter.automatic_submission(), c.started);
    EXPECT_EQ(app.mainMenu() != nullptr, c.started);
    EXPECT_EQ(app.controller() != nullptr, c.started);
    EXPECT_EQ(app.status_bar_controller() != nullptr, c.started);
    EXPECT_EQ(registered(), c.started);
    // first_start stays true whenever the start-up steps do not run, as in the test environment or
    // a diagram run.
    EXPECT_EQ(Configuration::first_start(), !c.started);
    EXPECT_EQ(shown_window() && shown_window()->isVisible(), c.window_in_front);
}

using Env = platform::BuildEnvironment;
// The test environment runs no step. autolaunch and fsm count only exactly as written, so
// Autolaunch or --fsm is no argument. fsm wins over fsm-status, release ignores both diagram
// arguments, and autolaunch leaves the window hidden.
const StartCase kStartCases[] = {
    {"TestEnvironmentReturnsAtOnce", Env::test, {"/app/Tarnwick"}, "", false, false},
    {"TestEnvironmentIgnoresFsm", Env::test, {"/app/Tarnwick", "fsm"}, "", false, false},
    {"DevelopmentStart", Env::development, {"/app/Tarnwick"}, "", true, true},
    {"DevelopmentAutolaunch", Env::development, {"/app/Tarnwick", "autolaunch"}, "", true, false},
    {"AutolaunchInAnotherCaseIsNoArgument", Env::development, {"/app/Tarnwick", "Autolaunch"}, "", true, true},
    {"AutolaunchWithDashesIsNoArgument", Env::development, {"/app/Tarnwick", "--autolaunch"}, "", true, true},
    {"DevelopmentFsm", Env::development, {"/app/Tarnwick", "fsm"}, "decision", false, false},
    {"DevelopmentFsmAmongOthers", Env::development, {"/app/Tarnwick", "autolaunch", "fsm"}, "decision", false, false},
    {"DevelopmentFsmStatus", Env::development, {"/app/Tarnwick", "fsm-status"}, "status", false, false},
    {"BothDiagramsGiveTheDecisionMachine",
     Env::development,
     {"/app/Tarnwick", "fsm-status", "fsm"},
     "decision",
     false,
     false},
    {"FsmInAnotherCaseIsNoArgument", Env::development, {"/app/Tarnwick", "FSM"}, "", true, true},
    {"FsmWithDashesIsNoArgument", Env::development, {"/app/Tarnwick", "--fsm"}, "", true, true},
    {"ReleaseIgnoresFsm", Env::release, {"/app/Tarnwick", "fsm"}, "", true, true},
    {"ReleaseIgnoresFsmStatus", Env::release, {"/app/Tarnwick", "fsm-status"}, "", true, true},
    {"ReleaseAutolaunch", Env::release, {"/app/Tarnwick", "autolaunch"}, "", true, false},
};
// Names each generated test after its row, such as
// StartUp/StartUpCases.RunTheirStepsByEnvironmentAndArguments/DevelopmentFsm.
INSTANTIATE_TEST_SUITE_P(StartUp, StartUpCases, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(StartUpTest, TheCrashReporterStartsWithTheApplicationsIdentifierAndSubmitsWhatWasLeft) {
    fs::create_directories(folder / "crashes");
    // A report left from an earlier run. Start-up submits it, moves it into submitted and logs its
    // frame line once.
    std::ofstream(folder / "crashes" / "crash-100-42.crash") << "signal 11\nframe one\n";
    start({"/app/Tarnwick"});
    EXPECT_EQ(crash_reporter.identifier(),
              platform::Bundle::main().info_value(components::CrashReporterManager::kIdentifierInfoKey).as_text());
    EXPECT_TRUE(crash_reporter.automatic_submission());
    EXPECT_TRUE(crash_reporter.pending_reports().empty());
    EXPECT_TRUE(fs::exists(folder / "crashes" / "submitted" / "crash-100-42.crash"));
    EXPECT_EQ(log_lines_containing("Crash report crash-100-42.crash: frame one"), 1u);
}

TEST_F(StartUpTest, TheDecisionDiagramIsTheWholeDecisionMachine) {
    start({"/app/Tarnwick", "fsm"});
    ASSERT_EQ(exits, std::vector<int>{0});
    // The diagram holds the decision machine's class and one of its states, and the recorded
    // commands show the drawer asked its runner to run something.
    EXPECT_NE(diagram().find("class LockUnlockDecisionMaker"), std::string::npos);
    EXPECT_NE(diagram().find("DelayedForceLocking"), std::string::npos);
    EXPECT_FALSE(commands.empty());
}

TEST_F(StartUpTest, WithoutALinkedPhoneTheWindowShowsTheListOfPhones) {
    AppDelegate& app = start({"/app/Tarnwick"});
    // Without a linked phone, the status machine starts in NOT_PAIRED, the main tab is selected
    // and there is no device controller.
    EXPECT_EQ(app.status_bar_controller()->machine().current_state()->symbol(), ProgramStates::NOT_PAIRED);
    EXPECT_EQ(selected_tab(), QString(MainWindowController::MAIN_WINDOW_TAB_IDENTIFIER));
    EXPECT_EQ(app.controller()->device_controller(), nullptr);
    EXPECT_EQ(MainWindowController::window(), shown_window());
}

TEST_F(StartUpTest, WithALinkedPhoneItsTabIsPreparedWhetherOrNotStartedAtLogin) {
    for (const char* mode : {"by hand", "autolaunch"}) {
        SCOPED_TRACE(mode);
        // Each pass stores a linked phone, starts, and then resets the delegate so the next pass
        // begins fresh.
        store_linked(kAnn, "Ann's phone", "ann-uid");
        std::vector<std::string> arguments{"/app/Tarnwick"};
        if (std::string(mode) == "autolaunch") arguments.push_back("autolaunch");
        AppDelegate& app = start(arguments);
        ASSERT_NE(app.controller()->device_controller(), nullptr);
        EXPECT_EQ(selected_tab(), QString(MainWindowController::DEVICE_TAB_IDENTIFIER));
        // A start at login prepares the device tab but leaves the window hidden; a start by hand
        // shows it.
        EXPECT_EQ(shown_window()->isVisible(), std::string(mode) != "autolaunch");
        delegate.reset();
    }
}

TEST_F(StartUpTest, TheMainMenuIsTheApplicationsAndTheMainWindowsMenuBar) {
    AppDelegate& app = start({"/app/Tarnwick"});
    MainMenuBar* bar = app.mainMenu();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(ApplicationResponder::shared().main_menu(), bar);
    EXPECT_EQ(bar->parentWidget(), shown_window());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->actions().front()->text(), QString("Tarnwick"));
    EXPECT_EQ(bar->windows_menu()->title(), QString("Window"));
    EXPECT_EQ(bar->help_menu()->title(), QString("Help"));
    // The tabs start below the menu bar, at their full size.
    QWidget* tabs = app.controller()->tabs();
    // The tabs begin below the bar's bottom edge, and the window's height is exactly the bar's
    // plus the tabs'.
    EXPECT_GE(tabs->geometry().top(), bar->geometry().bottom() + 1);
    EXPECT_EQ(tabs->size(), MainWindowController::MainTabSize);
    EXPECT_EQ(shown_window()->height(), bar->height() + tabs->height());
    EXPECT_TRUE(testing_support::save_screenshot(shown_window(), "main_window_with_menu"));
}

TEST_F(StartUpTest, TheLoginItemIsRegisteredOnTheFirstStartOnly) {
    // Three starts in one test; only the first registers and logs success.
    for (int run = 0; run < 3; ++run) start({"/app/Tarnwick"});
    EXPECT_EQ(system->login_items().items().size(), 1u);
    EXPECT_EQ(log_lines_containing("Successfully added Helper Login App"), 1u);
    EXPECT_FALSE(Configuration::first_start());
}

// The status menu is built before the first start registers the login
// item; its mark shows the registration all the same.
TEST_F(StartUpTest, TheFirstStartsMenuShowsTheLoginItemItRegistered) {
    AppDelegate& app = start({"/app/Tarnwick"});
    ASSERT_TRUE(registered());
    bool checked = false;
    // The menu reads Launch at login [checked] when the item is marked.
    for (const std::string& line : status_test::open_and_read(app.status_bar_controller()->item().menu()))
        checked = checked || line == "Launch at login [checked]";
    EXPECT_TRUE(checked);
}

TEST_F(StartUpTest, AFailedFirstRegistrationIsNotTriedAgain) {
    // With registration refused, the first start tries once and logs the failure, yet still clears
    // first_start, so the second start does not try again.
    system->login_items().set_refuses_registration(true);
    for (int run = 0; run < 2; ++run) {
        start({"/app/Tarnwick"});
        EXPECT_FALSE(Configuration::first_start());
    }
    EXPECT_FALSE(registered());
    EXPECT_EQ(log_lines_containing("Couldn't add Helper Login App"), 1u);
}

TEST_F(StartUpTest, AutolaunchedOnlyForTheExactArgument) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"/app/Tarnwick", "autolaunch"}, true},
        {{"/app/Tarnwick", "fsm", "autolaunch"}, true},
        {{"/app/Tarnwick"}, false},
        {{"/app/Tarnwick", "Autolaunch"}, false},
        {{"/app/Tarnwick", "--autolaunch"}, false},
        {{"/app/Tarnwick", "autolaunch=1"}, false},
        {{"/app/Tarnwick", "autolaunched"}, false},
    };
    // One delegate serves every row: autolaunched follows the launch arguments set just before
    // each call, true only for an exact autolaunch anywhere after the program path.
    AppDelegate app(platform::BuildEnvironment::development, [](int) {});
    for (const auto& [arguments, expected] : cases) {
        LaunchArguments::set_arguments(arguments);
        EXPECT_EQ(app.autolaunched(), expected) << arguments.back();
    }
}

// Another start of the program asks this one to show itself: its window
// comes to the front, at once, or at the end of a start-up not yet run (even
// a start at login, which otherwise leaves it hidden).
TEST_F(StartUpTest, AnotherStartBringsTheWindowToTheFront) {
    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        bool asked_before_start_up;
        bool closed_by_the_user;
    };
    const Case cases[] = {
        {"asked while a start at login is under way", {"/app/Tarnwick", "autolaunch"}, true, false},
        {"asked after a start at login", {"/app/Tarnwick", "autolaunch"}, false, false},
        {"asked after the user closed the window", {"/app/Tarnwick"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // When asked before start-up, the window must appear at its end even for a start at login.
        activated_before_start_up = c.asked_before_start_up;
        start(c.arguments);
        ASSERT_NE(shown_window(), nullptr);
        if (c.closed_by_the_user) shown_window()->close();
        // Otherwise the window starts hidden, by a start at login or by the user's close, and
        // activate must bring it to the front.
        if (!c.asked_before_start_up) {
            EXPECT_FALSE(shown_window()->isVisible());
            delegate->activate();
        }
        EXPECT_TRUE(shown_window()->isVisible());
        // Closed so that the next case starts with no visible window.
        shown_window()->close();
    }
}

}  // namespace
