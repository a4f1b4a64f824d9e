// Bluetooth as the launched application sees it in the simulator: the state in
// force when it starts, and the Bluetooth-off sheet's "Turn On".
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/tools/sim_run.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kPhone = "6F1C2A9E-1D2B-4C3D-8E4F-5A6B7C8D9E0F";
const std::string kMainTab = "window: Tarnwick 365x317 tab=MAIN_WINDOW_TAB_IDENTIFIER visible";
const Lines kOffSheet = {
    "sheet: Please turn Bluetooth On",
    "info: Tarnwick requires Bluetooth to operate properly.",
    "button: Turn On",
    "button: OK",
};
const Lines kUnsupportedSheet = {
    "sheet: Bluetooth LE is unsupported on your system.",
    "info: Tarnwick requires Bluetooth LE to operate properly.",
    "button: Quit Tarnwick",
};

// The window's lines, then the sheet's.
Lines window_and_sheet(const std::string& status, const Lines& sheet) {
    Lines lines{kMainTab, "status: " + status};
    lines.insert(lines.end(), sheet.begin(), sheet.end());
    return lines;
}

// The lines as printed at virtual time `t` (whole seconds).
Lines at(int t, const Lines& lines) {
    Lines stamped;
    for (const auto& line : lines) stamped.push_back("[t=" + std::to_string(t) + ".000] " + line);
    return stamped;
}

Lines joined(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(SimulatorBluetoothTest, TheWindowShowsTheStateInForceWhenTheApplicationStarts) {
    struct Case {
        const char* scenario;
        Lines expected;
    };
    const Lines scanning = window_and_sheet("Scanning for devices...", {"sheet: none"});
    for (const Case& c : {
             // The central answers a moment after the start-up made it.
             Case{"launch\nwindow\n", at(0, {kMainTab, "status: Waiting for Bluetooth..."})},
             Case{"launch\nwait 1\nwindow\nsheet\n", at(1, scanning)},
             Case{"bluetooth on\nlaunch\nwait 1\nwindow\nsheet\n", at(1, scanning)},
             Case{"bluetooth off\nlaunch\nwait 1\nwindow\nsheet\n", at(1, window_and_sheet("Powered Off.", kOffSheet))},
             Case{"bluetooth unsupported\nlaunch\nwait 1\nwindow\nsheet\n",
                  at(1, window_and_sheet("Unsupported.", kUnsupportedSheet))},
             // Switched on right at the start, before the central's first
             // answer: the application hears the state now in force.
             Case{"bluetooth off\nlaunch\nbluetooth on\nwait 1\nwindow\nsheet\n", at(1, scanning)},
             // Long before the start: the same.
             Case{"bluetooth off\nwait 30\nlaunch\nwait 1\nwindow\nsheet\n",
                  at(31, window_and_sheet("Powered Off.", kOffSheet))},
         }) {
        auto run = SimRun::of(c.scenario);
        ASSERT_EQ(run.status, 0) << c.scenario << run.errors;
        EXPECT_EQ(run.errors, "") << c.scenario;
        EXPECT_TRUE(run.shows(c.expected)) << c.scenario;
    }
}

TEST(SimulatorBluetoothTest, TurnOnOnTheBluetoothSheetSwitchesTheRadioOn) {
    auto run = SimRun::of(
        "bluetooth off\nlaunch\nwait 1\npress Turn On\nsheet\nwait 1\nwindow\n"
        // Scanning: a phone that comes near is listed.
        "phone " +
        kPhone + " iPhone A1B2C3 80\nreport " + kPhone + " -50\nwait 6\nreport " + kPhone +
        " -50\nrows\n"
        // Off again empties the list; on again from the sheet.
        "bluetooth off\nwindow\nsheet\nrows\npress Turn On\nwait 1\nwindow\n"
        // "OK" leaves it off.
        "bluetooth off\npress OK\nsheet\nwait 1\nwindow\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(run.shows(joined({
        at(1, {"sheet: none"}),
        at(2, {kMainTab, "status: Scanning for devices..."}),
        at(8, {"row: 0 50 iPhone 80%"}),
        at(8, window_and_sheet("Powered Off.", kOffSheet)),
        at(9, {kMainTab, "status: Scanning for devices..."}),
        at(9, {"sheet: none"}),
        at(10, {kMainTab, "status: Powered Off."}),
    })));
    // The second "rows", after Bluetooth went off, lists nothing.
    EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                            [](const std::string& line) { return line.find(" row: ") != std::string::npos; }),
              1);
}

}  // namespace
