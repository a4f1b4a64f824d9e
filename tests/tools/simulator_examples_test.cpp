// The example scenarios shipped with the simulator run and print what they
// should.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/sim_run.h"

namespace {

// Joins the examples directory, a string macro supplied to the build, with a file name;
// "walk_away.sim" becomes that directory followed by "/walk_away.sim".
std::string example(const char* name) {
    return std::string(TARNWICK_EXAMPLES_DIR) + "/" + name;
}

TEST(SimulatorExamplesTest, WalkingAwayWithDefaultSettings) {
    // An empty scenario plus a path makes the simulator read the example file, so nothing is
    // written to its standard input before that channel is closed.
    auto run = SimRun::of("", example("walk_away.sim"));
    // ASSERT ends the test at a non-zero exit so the line checks below never run on the output of
    // a failed run; the standard error text is attached to say why.
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // Timestamps are virtual time, so they come out the same on every run. For example, prelocked
    // at t=2 plus its 2-second timeout gives the lock at t=4, and the screen's answer follows 0.2
    // seconds later at t=4.2.
    EXPECT_TRUE(run.shows({
        "[t=0.000] out: New device 6F1C2A9E-1D2B-4C3D-8E4F-5A6B7C8D9E0F",
        "[t=1.000] log: State machine unlocked after start.",
        "[t=1.000] state: unlocked",
        "[t=2.000] log: State machine prelocked after low_signal.",
        "[t=4.000] log: Timeout!",
        "[t=4.000] tools: lock",
        "[t=4.000] log: State machine locking after 2 seconds of prelocked (timeout).",
        "[t=4.200] log: State machine locked after getting a com.apple.screenIsLocked.",
        "[t=4.500] state: locked",
        "[t=9.500] log: All transitions are disallowed for on:high_signal.",
        "[t=9.500] state: locked",
        "[t=9.700] log: State machine user_unlocked after getting a com.apple.screenIsUnlocked.",
        "[t=11.700] log: State machine unlocked after 2 seconds of user_unlocked (timeout).",
        "[t=12.000] state: unlocked",
    }));
    // The unlock at t=9.7 comes from the screen notification alone, so no unlock through the tools
    // may appear.
    EXPECT_FALSE(run.mentions("tools: unlock"));
    // Neither a notification window nor the switch-off happens in this story.
    EXPECT_FALSE(run.mentions("window:"));
    EXPECT_FALSE(run.mentions("off:"));
}

// Unlocking starts at t=4 and its 10-second timeout ends it at t=14 as unlock_failed; the unlock
// by hand at t=15.2 then kills the machine and switches the feature off.
TEST(SimulatorExamplesTest, AFailedUnlock) {
    auto run = SimRun::of("", example("failed_unlock.sim"));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.shows({
        "[t=3.000] tools: lock",
        "[t=3.200] log: State machine locked after getting a com.apple.screenIsLocked.",
        "[t=4.000] state: locked",
        "[t=4.000] tools: unlock",
        "[t=4.000] log: State machine unlocking after high_signal.",
        "[t=14.000] log: State machine unlock_failed after 10 seconds of unlocking (timeout).",
        "[t=15.000] state: unlock_failed",
        "[t=15.200] window: shown Tarnwick failed to unlock your computer",
        "[t=15.200] off: locking and unlocking switched off",
        "[t=15.200] log: State machine died after getting a com.apple.screenIsUnlocked.",
        "[t=15.200] out: LockUnlockDecisionMaker deallocating",
        "[t=16.000] state: none",
    }));
    // The password never shows.
    EXPECT_FALSE(run.mentions("old-password"));
    // mentions() matches substrings of each printed line, so neither password may appear anywhere
    // in the output.
    EXPECT_FALSE(run.mentions("new-password"));
}

// The countdown starts at 10 and prints one number a second: shown at t=4.5, it reaches 0 and
// locks at t=14.5. The second one, shown at t=16, is clicked at t=19 with 10 - 3 = 7 left.
TEST(SimulatorExamplesTest, TheCountdownAfterAnUnlockByHand) {
    auto run = SimRun::of("", example("countdown.sim"));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // In the expected lines the C++ text "\\n" is a backslash followed by n, so the window's text
    // is printed with its line break escaped, followed by the seconds left.
    const std::string text = "Your device is too far. Your computer will be locked. Click to disable.";
    EXPECT_TRUE(run.shows({
        "[t=3.000] tools: lock",
        "[t=4.000] state: locked",
        "[t=4.200] log: State machine user_unlocked after getting a com.apple.screenIsUnlocked.",
        "[t=4.500] window: shown " + text + "\\n10",
        "[t=4.500] log: State machine delayed_force_locking after low_signal.",
        "[t=5.500] out: 9",
        "[t=6.500] out: 8",
        "[t=13.500] out: 1",
        "[t=14.500] tools: lock",
        "[t=14.500] log: State machine locking after 10 seconds of delayed_force_locking (timeout).",
        "[t=14.500] out: 0",
        "[t=14.500] window: cancelled " + text + "\\n0",
        "[t=14.700] log: State machine locked after getting a com.apple.screenIsLocked.",
        "[t=15.500] state: locked",
        "[t=16.000] window: shown " + text + "\\n10",
        "[t=19.000] out: 7",
        "[t=19.000] off: locking and unlocking switched off",
        "[t=19.000] log: State machine died after clicked_notification.",
        "[t=19.000] window: cancelled " + text + "\\n7",
        "[t=19.000] state: none",
    }));
    // After the click nothing counts down any more.
    EXPECT_FALSE(run.mentions("[t=20.000] out: 6"));
    // Together these two lines show that the first countdown passed through 6 while the second one
    // stopped at 7 when it was clicked.
    EXPECT_TRUE(run.mentions("[t=8.500] out: 6"));
}

// The whole-application example also writes screenshots, so the test checks the files as well as
// the printed lines.
TEST(SimulatorExamplesTest, TheWholeApplicationLinksAPhoneAndLocksAndUnlocksAsItMoves) {
    auto run = SimRun::of("", example("application.sim"));
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // The trailing slash lets each file name be appended directly, both in the expected lines and
    // in the existence checks below.
    const std::string screenshots = std::string(TARNWICK_SIM_BUILD_DIR) + "/screenshots/";
    EXPECT_TRUE(run.shows({
        // Bluetooth is off at the start: the sheet offers to turn it on.
        "[t=1.000] window: Tarnwick 365x317 tab=MAIN_WINDOW_TAB_IDENTIFIER visible",
        "[t=1.000] status: Powered Off.",
        "[t=1.000] sheet: Please turn Bluetooth On",
        "[t=1.000] info: Tarnwick requires Bluetooth to operate properly.",
        "[t=1.000] button: Turn On",
        "[t=1.000] button: OK",
        "[t=1.000] screenshot: " + screenshots + "application-bluetooth-off-1.png",
        "[t=1.000] screenshot: " + screenshots + "application-bluetooth-off-2.png",
        "[t=1.000] window: Tarnwick 365x317 tab=MAIN_WINDOW_TAB_IDENTIFIER visible",
        "[t=1.000] status: Scanning for devices...",
        "[t=7.000] row: 0 50 iPhone 80%",
        "[t=7.000] screenshot: " + screenshots + "application-phones.png",
        "[t=7.000] sheet: Login password",
        "[t=7.000] button: OK",
        "[t=7.000] button: Cancel",
        "[t=7.000] sheet: none",
        "[t=7.000] window: Tarnwick setup for iPhone 544x179 tab=DEVICE_TAB_IDENTIFIER visible",
        "[t=7.000] panel: threshold=25 max_timeout=15 lock_on_signal=on unlock_on_signal=on lock_on_timeout=off "
        "signal=50 timeout=0 editable",
        "[t=7.000] screenshot: " + screenshots + "application-linked.png",
        // Locking is turned on from the status menu, which then offers to turn it off.
        "[t=7.000] menu: Turn On",
        "[t=7.000] menu: Ideas & Support",
        "[t=7.000] menu: Quit [key Ctrl+Q]",
        "[t=7.000] log: State machine unlocked after start.",
        "[t=7.000] menu: Will lock if signal (50) < 25 [disabled]",
        "[t=7.000] menu: Turn Off",
        "[t=8.000] state: unlocked",
        "[t=8.000] log: State machine prelocked after low_signal.",
        "[t=10.000] tools: lock",
        "[t=10.200] log: State machine locked after getting a com.apple.screenIsLocked.",
        "[t=11.000] state: locked",
        "[t=11.000] tools: unlock",
        "[t=11.700] log: State machine unlocked after getting a com.apple.screenIsUnlocked.",
        "[t=13.000] state: unlocked",
        // While locking is on, the panel cannot be changed.
        "[t=13.000] panel: threshold=25 max_timeout=15 lock_on_signal=on unlock_on_signal=on lock_on_timeout=off "
        "signal=50 timeout=2 read-only",
    }));
    // The password typed into the sheet is never printed.
    EXPECT_FALSE(run.mentions("s3cret"));
    // No notification window is expected at any point, because the lock and unlock in this example
    // are confirmed by the screen.
    EXPECT_FALSE(run.mentions("window: shown"));
    // Each screenshot named in the output must also exist on disk after the run.
    for (const char* name : {"application-bluetooth-off-1.png", "application-bluetooth-off-2.png",
                             "application-phones.png", "application-linked.png"}) {
        EXPECT_TRUE(std::filesystem::exists(screenshots + name)) << name;
    }
}

}  // namespace
