// The simulator's commands that drive the application's windows, run through
// the built program.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/sim_run.h"

namespace {

// Builds the exact last line `panel` prints at virtual time zero, for example `panel_line("25",
// "15", kDefaultRules)` for the stored defaults.
std::string panel_line(const std::string& threshold, const std::string& max_timeout, const std::string& rest) {
    return "[t=0.000] panel: threshold=" + threshold + " max_timeout=" + max_timeout + " " + rest;
}
// The part of a panel line that follows the two fields when no setting has changed: only
// lock_on_signal is on, no signal or timeout is shown, and the fields can be edited.
const std::string kDefaultRules =
    "lock_on_signal=on unlock_on_signal=off lock_on_timeout=off signal=– timeout=– editable";

// Each case starts a fresh run and compares only its last line, so whatever earlier commands print
// is not checked here.
TEST(SimulatorWindowCommandsTest, ThePanelShowsTheStoredSettingsAndTakesTypedValuesWithinItsRange) {
    struct Case {
        const char* scenario;
        std::string last_line;
    };
    for (const Case& c : {
             Case{"panel\n", panel_line("25", "15", kDefaultRules)},
             Case{"set threshold 40\nset max_timeout 9\nset lock_on_timeout true\nset lock_on_signal false\npanel\n",
                  panel_line("40", "9",
                             "lock_on_signal=off unlock_on_signal=off lock_on_timeout=on signal=– timeout=– editable")},
             Case{"field threshold 30\npanel\n", panel_line("30", "15", kDefaultRules)},
             Case{"field max_timeout 7\npanel\n", panel_line("25", "7", kDefaultRules)},
             // Typed values are kept within 5 to 99.
             Case{"field threshold 200\npanel\n", panel_line("99", "15", kDefaultRules)},
             Case{"field threshold 3\npanel\n", panel_line("5", "15", kDefaultRules)},
             Case{"field max_timeout 1000\npanel\n", panel_line("25", "99", kDefaultRules)},
         }) {
        auto run = SimRun::of(c.scenario);
        ASSERT_EQ(run.status, 0) << c.scenario << run.errors;
        EXPECT_EQ(run.errors, "") << c.scenario;
        // `back()` on an empty vector is undefined, so an empty output must stop this case before
        // the comparison.
        ASSERT_FALSE(run.lines.empty()) << c.scenario;
        EXPECT_EQ(run.lines.back(), c.last_line) << c.scenario;
    }
}

// The field is select-all replaced, so the second value reads 44 rather than 3344.
TEST(SimulatorWindowCommandsTest, EachTypedValueReplacesTheOneBefore) {
    auto run = SimRun::of("field threshold 33\npanel\nfield threshold 44\npanel\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.shows({panel_line("33", "15", kDefaultRules), panel_line("44", "15", kDefaultRules)}));
}

TEST(SimulatorWindowCommandsTest, WithNothingInFrontTheSheetIsNoneAndActingOnItIsRefused) {
    auto none = SimRun::of("sheet\n");
    ASSERT_EQ(none.status, 0) << none.errors;
    EXPECT_EQ(none.lines, (std::vector<std::string>{"[t=0.000] sheet: none"}));

    struct Case {
        const char* scenario;
        const char* message;
    };
    for (const Case& c : {
             Case{"wait 1\nconfirm\n", "line 2: confirm: no sheet or dialog is shown\n"},
             Case{"cancel\n", "line 1: cancel: no sheet or dialog is shown\n"},
             Case{"type my password\n", "line 1: type: no sheet or dialog is shown\n"},
             Case{"press Link phone\n", "line 1: press: no button \"Link phone\" is shown\n"},
         }) {
        auto run = SimRun::of(c.scenario);
        EXPECT_EQ(run.status, 2) << c.scenario;
        EXPECT_EQ(run.errors, c.message) << c.scenario;
        // The typed text is never echoed.
        EXPECT_FALSE(run.mentions("my password")) << c.scenario;
    }
}

// `window` and `menu` report none and succeed, while commands that need the main window or status
// menu are refused; `press` finds no sheet and no device tab, so it gives the plain no-button
// message.
TEST(SimulatorWindowCommandsTest, BeforeTheApplicationRunsThereIsNoMainWindowToActOn) {
    auto none = SimRun::of("window\nmenu\n");
    ASSERT_EQ(none.status, 0) << none.errors;
    EXPECT_EQ(none.lines, (std::vector<std::string>{"[t=0.000] window: none", "[t=0.000] menu: none"}));

    struct Case {
        const char* scenario;
        const char* message;
    };
    for (const Case& c : {
             Case{"rows\n", "line 1: rows: the application has no main window (launch it first)\n"},
             Case{"double-click 0\n", "line 1: double-click: the application has no main window (launch it first)\n"},
             Case{"toggle lock_unlock\n", "line 1: toggle: the application has no main window (launch it first)\n"},
             Case{"press Unlink\n", "line 1: press: no button \"Unlink\" is shown\n"},
             Case{"choose Turn On\n", "line 1: choose: the application has no status menu\n"},
         }) {
        auto run = SimRun::of(c.scenario);
        EXPECT_EQ(run.status, 2) << c.scenario;
        EXPECT_EQ(run.errors, c.message) << c.scenario;
    }
}

TEST(SimulatorWindowCommandsTest, AScreenshotWithNoWindowShownSaysSoAndWritesNothing) {
    // Any file left by an earlier run is removed first, so only this run decides whether the file
    // exists.
    auto folder = std::filesystem::path(TARNWICK_SIM_BUILD_DIR) / "screenshots";
    std::filesystem::remove(folder / "nothing-shown.png");
    auto run = SimRun::of("screenshot nothing-shown\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.lines, (std::vector<std::string>{"[t=0.000] screenshot: no window is shown"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "nothing-shown.png"));
}

}  // namespace

namespace {

TEST(SimulatorWindowCommandsTest, LaunchRunsTheStartUpOnceRegisteringTheLoginItemOnTheFirstStartOnly) {
    const std::string registered = "[t=0.000] log: Successfully added Helper Login App to launch at login items list.";
    struct Case {
        const char* scenario;
        bool registers;
    };
    // The login item is registered on a first start, with or without the autolaunch argument, and
    // not once `first_start` has been set to false.
    for (const Case& c :
         {Case{"launch\n", true}, Case{"launch autolaunch\n", true}, Case{"set first_start false\nlaunch\n", false}}) {
        auto run = SimRun::of(c.scenario);
        ASSERT_EQ(run.status, 0) << c.scenario << run.errors;
        EXPECT_EQ(run.mentions(registered), c.registers) << c.scenario;
    }

    // The third line is refused because the first launch still holds the delegate.
    auto twice = SimRun::of("launch\nwait 1\nlaunch\n");
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.errors, "line 3: launch: the application is already running\n");
}

// Both ways out end at t=1.000 because `wait 1` advanced virtual time; the trailing `window`
// command never runs, so no "window:" line appears.
TEST(SimulatorWindowCommandsTest, QuittingTheApplicationEndsTheRunAsItEndsTheProgram) {
    for (const char* scenario : {
             "launch\nwait 1\nchoose Quit\nwindow\n",
             // The unsupported sheet's only way out.
             "bluetooth unsupported\nlaunch\nwait 1\npress Quit Tarnwick\nwindow\n",
         }) {
        auto run = SimRun::of(scenario);
        ASSERT_EQ(run.status, 0) << scenario << run.errors;
        EXPECT_EQ(run.errors, "") << scenario;
        ASSERT_FALSE(run.lines.empty()) << scenario;
        EXPECT_EQ(run.lines.back(), "[t=1.000] exit: 0") << scenario;
        // Nothing runs after the application has ended.
        EXPECT_FALSE(run.mentions("window:")) << scenario;
    }
}

}  // namespace
