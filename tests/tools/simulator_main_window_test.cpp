// The simulator's commands on the application's main window, sheets and
// device tab, run through the built program after "launch".
#include <gtest/gtest.h>

#include "tests/tools/sim_run.h"

namespace {

const std::string kPhone = "6F1C2A9E-1D2B-4C3D-8E4F-5A6B7C8D9E0F";
const std::string kLowPhone = "7A2D3B0F-2E3C-4D4E-9F50-6B7C8D9E0F1A";

// The application runs and lists two phones: iPhone (row 0, signal 50, 80 %)
// and Pixel (row 1, signal 40, 5 %); the user's login password is s3cret.
// Their charges, read after the list showed them, show with their next
// reports; the second of two reports close together shows at the table's
// next refresh.
std::string two_phones_listed() {
    return "password s3cret\nlaunch\n"
           "phone " +
           kPhone + " iPhone A1B2C3 80\nreport " + kPhone +
           " -50\n"
           "phone " +
           kLowPhone + " Pixel Q9 5\nreport " + kLowPhone +
           " -60\n"
           "wait 5.5\nreport " +
           kPhone + " -50\nreport " + kLowPhone + " -60\nwait 0.5\n";
}

const std::string kMainTab = "[t=6.000] window: Tarnwick 365x317 tab=MAIN_WINDOW_TAB_IDENTIFIER visible";
const std::string kMainTabLater = "[t=8.000] window: Tarnwick 365x317 tab=MAIN_WINDOW_TAB_IDENTIFIER visible";

TEST(SimulatorMainWindowTest, LinkingGoesThroughThePasswordSheetAndTheLowChargeAlert) {
    auto run = SimRun::of(two_phones_listed() +
                          "rows\n"
                          // A wrong password keeps the sheet up, waiting with its
                          // buttons disabled until the refusal comes 2 seconds
                          // later; cancelling ends it.
                          "double-click 1\nsheet\ntype wrong\nconfirm\nsheet\nwait 2\nsheet\ncancel\nsheet\nwindow\n"
                          // The right one leads to the alert about the low charge.
                          "double-click 1\ntype s3cret\nconfirm\nsheet\npress Cancel\nsheet\nwindow\n"
                          // The password is stored now: straight to the alert.
                          "double-click 1\nsheet\nconfirm\nwindow\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.shows({
        "[t=6.000] row: 0 50 iPhone 80%",
        "[t=6.000] row: 1 40 Pixel 5%",
        "[t=6.000] sheet: Login password",
        "[t=6.000] button: OK",
        "[t=6.000] button: Cancel",
        "[t=6.000] sheet: Login password",
        "[t=6.000] button: OK [disabled]",
        "[t=6.000] button: Cancel [disabled]",
        "[t=8.000] sheet: Login password",
        "[t=8.000] button: OK",
        "[t=8.000] button: Cancel",
        "[t=8.000] sheet: none",
        kMainTabLater,
        "[t=8.000] sheet: Low battery level on Pixel",
        "[t=8.000] info: Please note that Tarnwick works best if your iOS device has at least 10% of charge.",
        "[t=8.000] button: OK",
        "[t=8.000] button: Cancel",
        "[t=8.000] sheet: none",
        kMainTabLater,
        "[t=8.000] sheet: Low battery level on Pixel",
        "[t=8.000] window: Tarnwick setup for Pixel 544x179 tab=DEVICE_TAB_IDENTIFIER visible",
    }));
    EXPECT_FALSE(run.mentions("s3cret"));
    EXPECT_FALSE(run.mentions("wrong"));
}

TEST(SimulatorMainWindowTest, TheDeviceTabsTogglesAndButtonsWorkAsClicked) {
    auto run = SimRun::of(two_phones_listed() +
                          "double-click 0\ntype s3cret\nconfirm\n"
                          // Calibration shows its guide as a sheet and locks the values.
                          "toggle calibrate\nsheet\nconfirm\nsheet\npanel\ntoggle calibrate\npanel\n"
                          // Unlinking goes back to the list.
                          "press Unlink\nwindow\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    const std::string values =
        "threshold=25 max_timeout=15 lock_on_signal=on unlock_on_signal=off "
        "lock_on_timeout=off signal=50 timeout=0 ";
    EXPECT_TRUE(run.shows({
        "[t=6.000] sheet: Auto-calibration guide",
        "[t=6.000] button: Got it",
        "[t=6.000] sheet: none",
        "[t=6.000] panel: " + values + "read-only",
        "[t=6.000] panel: " + values + "editable",
        kMainTab,
    }));
}

TEST(SimulatorMainWindowTest, WhileLockingIsOnThePanelTakesNoTypedValues) {
    auto run = SimRun::of(two_phones_listed() +
                          "double-click 0\ntype s3cret\nconfirm\ntoggle lock_unlock\n"
                          "field threshold 40\nfield max_timeout 9\npanel\n"
                          "toggle lock_unlock\nfield threshold 40\npanel\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_TRUE(run.shows({
        "[t=6.000] panel: threshold=25 max_timeout=15 lock_on_signal=on unlock_on_signal=off lock_on_timeout=off "
        "signal=50 timeout=0 read-only",
        "[t=6.000] panel: threshold=40 max_timeout=15 lock_on_signal=on unlock_on_signal=off lock_on_timeout=off "
        "signal=50 timeout=0 editable",
    }));
}

TEST(SimulatorMainWindowTest, WhatTheUserCannotDoIsRefusedNamingTheLine) {
    struct Case {
        std::string steps;
        std::string message;
    };
    const int first = 11;  // the first line after two_phones_listed()
    auto line = [](int n) { return "line " + std::to_string(n) + ": "; };
    for (const Case& c : {
             Case{"double-click 2\n", line(first) + "double-click: there is no row 2 (the list has 2)\n"},
             Case{"toggle lock_unlock\n", line(first) + "toggle: the device tab is not shown\n"},
             Case{"double-click 0\npress Link\n", line(first + 1) + "press: no button \"Link\" is shown\n"},
             Case{"double-click 0\ntype s3cret\nconfirm\ntoggle lock_unlock\npress Unlink\n",
                  line(first + 4) + "press: the button \"Unlink\" is disabled\n"},
             Case{"double-click 0\ntype s3cret\nconfirm\ntoggle lock_unlock\ntoggle calibrate\n",
                  line(first + 4) + "toggle: calibrate is disabled\n"},
             Case{"double-click 1\ntype s3cret\nconfirm\ntype 5\n",
                  line(first + 3) + "type: the sheet has no field in focus\n"},
         }) {
        auto run = SimRun::of(two_phones_listed() + c.steps);
        EXPECT_EQ(run.status, 2) << c.steps;
        EXPECT_EQ(run.errors, c.message) << c.steps;
    }
}

}  // namespace
