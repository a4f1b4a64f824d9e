// Every state's menu, reached through the device tab's notifications.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/gui/status/status_fixture.h"

using namespace status_test;
using DC = DeviceController;

namespace {

// One row of the menu table: the notifications posted in order after start(), the three rule
// settings, the state expected at the end, and the menu lines expected before the common items.
struct MenuCase {
    const char* name;
    std::vector<std::string> notifications;
    bool lock_on_signal = true;
    bool unlock_on_signal = false;
    bool lock_on_timeout = false;
    platform::Symbol state = ProgramStates::NOT_PAIRED;
    Lines first_items;  // followed by the common items
};

// Prints a case by its name in gtest output.
void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.name;
}

const Lines kUnpaired = {"Find device for pairing..."};
// The restoring title names the fixture's device, read through its device_name query.
const Lines kRestoring = {"Trying to find Ann's phone [disabled]", "Unpair"};
const Lines kPaired = {"Turn On", "Setup..."};
// Signal 30 from the fixture compared with the default threshold of 25; the title states the rule,
// not whether it holds.
const Lines kWorking = {"Will lock if signal (30) < 25 [disabled]", "Turn Off", "Setup..."};

// Copied into strings so the table rows can list notifications by short names.
const std::string kPair = DC::DidPairWithDeviceNotification;
const std::string kUnlink = DC::DidUnlinkNotification;
const std::string kStartWorking = DC::DidStartWorkingNotification;
const std::string kStopWorking = DC::DidStopWorkingNotification;
const std::string kWaiting = DC::DidStartWaitingForDeviceNotification;
const std::string kIndicators = DC::DidUpdateIndicatorsNotification;
const std::string kCalibrationOn = DC::DidStartCalibrationNotification;
const std::string kCalibrationOff = DC::DidStopCalibrationNotification;

using S = ProgramStates;

// Each row starts from default settings except the three rule flags. The Ignores rows post
// notifications their state has no row for and expect nothing to change. Timeout 4 comes from the
// fixture, and 15 is shown without being set, as the default limit.
const MenuCase kCases[] = {
    {"AtStart", {}, true, false, false, S::NOT_PAIRED, kUnpaired},
    {"LinkingAPhone", {kPair}, true, false, false, S::PAIRED, kPaired},
    {"SeekingTheLinkedPhone", {kWaiting}, true, false, false, S::RESTORING, kRestoring},
    {"FindingTheLinkedPhone", {kWaiting, kPair}, true, false, false, S::PAIRED, kPaired},
    {"UnpairingWhileSeeking", {kWaiting, kUnlink}, true, false, false, S::NOT_PAIRED, kUnpaired},
    {"CalibrationDisablesTurnOn",
     {kPair, kCalibrationOn},
     true,
     false,
     false,
     S::PAIRED,
     {"Turn On [disabled]", "Setup..."}},
    {"CalibrationEndedEnablesTurnOn", {kPair, kCalibrationOn, kCalibrationOff}, true, false, false, S::PAIRED, kPaired},
    {"WorkingWithTheDefaultRules", {kPair, kStartWorking}, true, false, false, S::WORKING, kWorking},
    {"WorkingWithEveryRule",
     {kPair, kStartWorking},
     true,
     true,
     true,
     S::WORKING,
     {"Will lock if signal (30) < 25 [disabled]", "Will unlock if signal (30) > 25 [disabled]",
      "Will lock if timeout (4) > 15 [disabled]", "Turn Off", "Setup..."}},
    {"WorkingWithNoRule", {kPair, kStartWorking}, false, false, false, S::WORKING, {"Turn Off", "Setup..."}},
    {"WorkingOnTimeoutOnly",
     {kPair, kStartWorking},
     false,
     false,
     true,
     S::WORKING,
     {"Will lock if timeout (4) > 15 [disabled]", "Turn Off", "Setup..."}},
    {"StoppingWork", {kPair, kStartWorking, kStopWorking}, true, false, false, S::PAIRED, kPaired},
    {"UnlinkingWhilePaired", {kPair, kUnlink}, true, false, false, S::NOT_PAIRED, kUnpaired},
    {"UnlinkingWhileWorking", {kPair, kStartWorking, kUnlink}, true, false, false, S::NOT_PAIRED, kUnpaired},
    // Notifications a state has no row for change nothing.
    {"UnpairedIgnoresTheRest",
     {kUnlink, kIndicators, kCalibrationOn, kStopWorking, kStartWorking},
     true,
     false,
     false,
     S::NOT_PAIRED,
     kUnpaired},
    {"SeekingIgnoresTheRest",
     {kWaiting, kStartWorking, kCalibrationOn, kIndicators, kStopWorking},
     true,
     false,
     false,
     S::RESTORING,
     kRestoring},
    {"PairedIgnoresPairingAndIndicators",
     {kPair, kPair, kIndicators, kWaiting, kStopWorking},
     true,
     false,
     false,
     S::PAIRED,
     kPaired},
    {"WorkingIgnoresPairingAndCalibration",
     {kPair, kStartWorking, kPair, kCalibrationOn, kWaiting},
     true,
     false,
     false,
     S::WORKING,
     kWorking},
};

class StatusMenuTable : public StatusTest, public ::testing::WithParamInterface<MenuCase> {};

}  // namespace

TEST_P(StatusMenuTable, ShowsTheStatesMenu) {
    const MenuCase& c = GetParam();
    // Settings are set before start() and the notifications, so every menu built along the way
    // reads them.
    Configuration::set_lock_on_signal(c.lock_on_signal);
    Configuration::set_unlock_on_signal(c.unlock_on_signal);
    Configuration::set_lock_on_timeout(c.lock_on_timeout);
    start();
    // read() right after the last post sees the menu of the final state.
    for (const auto& name : c.notifications) post(name);
    // Prints the symbol's text when the state differs.
    EXPECT_EQ(state(), c.state) << state().text();
    EXPECT_EQ(read(), followed_by_common(c.first_items));
}

INSTANTIATE_TEST_SUITE_P(States, StatusMenuTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StatusTest, TheLoginItemsCheckMarkIsReadWhenAMenuIsBuilt) {
    // Registered before start(), so the first menu shows the mark checked; it is unregistered
    // before pairing to show that the next menu reads the mark again.
    ASSERT_TRUE(system_->login_items().register_item(HelperApp).ok());
    start();
    EXPECT_EQ(read(), followed_by_common(kUnpaired, true));
    ASSERT_TRUE(system_->login_items().unregister_item(HelperApp).ok());
    post(kPair);
    EXPECT_EQ(read(), followed_by_common(kPaired, false));
}

// Automatic enabling: an item whose target has no such operation shows
// disabled, until the operation is there; the paired menu keeps each item's
// own flag instead.
TEST_F(StatusTest, ItemsWhoseTargetHasNoSuchOperationShowDisabled) {
    // Removes every operation and query of the device tab and main window before start(), so items
    // that depend on them show disabled and values show ?.
    answer_operations(false);
    start();
    EXPECT_EQ(read(), followed_by_common({"Find device for pairing... [disabled]"}));
    post(kWaiting);
    EXPECT_EQ(read(), followed_by_common({"Trying to find ? [disabled]", "Unpair [disabled]"}));
    post(kPair);
    // The paired menu keeps its items' own flags, so its lines match the normal paired menu even
    // with no operations.
    EXPECT_EQ(read(), followed_by_common(kPaired));
    post(kStartWorking);
    EXPECT_EQ(read(), followed_by_common(
                          {"Will lock if signal (?) < 25 [disabled]", "Turn Off [disabled]", "Setup... [disabled]"}));
    // The device tab arrives later: the open menu asks again.
    answer_operations(true);
    // Turn Off and Setup... become enabled on this reading, while the signal title keeps ? because
    // no indicator update has retitled it.
    EXPECT_EQ(read(), followed_by_common({"Will lock if signal (?) < 25 [disabled]", "Turn Off", "Setup..."}));
}
