/*
 * Drives a StatusBarController through the StatusTest fixture: tests post device-tab
 * notifications, then read or choose items of the current menu and compare its lines, the recorded
 * operation calls, the login item and the system log. They cover the start state, the separate
 * machine made for diagram export, indicator updates that retitle only the working menu's items,
 * menus rebuilt without the last one's items, the Launch at login mark, and an operation that
 * throws.
 */
#include "gui/status/status_bar_controller.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>
#include <algorithm>

#include "components/updater/software_updater.h"
#include "lib/state_machine/state.h"
#include "tests/gui/status/status_fixture.h"
#include "tests/gui/url_recorder.h"
#include "tests/support/widget_events.h"

using namespace status_test;
using DC = DeviceController;

TEST_F(StatusTest, StartsUnpairedWithItsItemAndAQuietMachine) {
    start();
    EXPECT_EQ(state(), ProgramStates::NOT_PAIRED);
    EXPECT_FALSE(controller->machine().verbose());
    // The item's length is 24, and its image must load and be marked as a mask.
    EXPECT_DOUBLE_EQ(controller->item().length(), 24);
    EXPECT_FALSE(controller->item().image().isNull()) << "no bundle image named tarnwick";
    EXPECT_TRUE(controller->item().image().isMask());
    // Without a session bus there is no panel to show the icon in.
    EXPECT_EQ(controller->item().tray_icon(), nullptr);
    std::vector<std::string> names;
    for (auto* state : controller->machine().states()) names.push_back(state->symbol().text());
    // Sorted so the comparison does not depend on the order in which the machine keeps its states.
    std::sort(names.begin(), names.end());
    // Besides the engine's own waiting state.
    EXPECT_EQ(names, (std::vector<std::string>{"not_paired", "paired", "restoring", "waiting_for_start", "working"}));
}

TEST_F(StatusTest, TheDiagramExportGetsAControllerOfItsOwn) {
    start();
    post(DC::DidPairWithDeviceNotification);
    // fsm() builds a fresh machine that stays in the starting state, even though the live
    // controller has moved on to paired.
    auto machine = StatusBarController::fsm();
    ASSERT_NE(machine, nullptr);
    EXPECT_NE(machine.get(), &controller->machine());
    EXPECT_EQ(machine->current_state()->symbol(), ProgramStates::NOT_PAIRED);
    EXPECT_EQ(state(), ProgramStates::PAIRED);
}

TEST_F(StatusTest, IndicatorsRetitleTheDynamicItemsOnlyWhileWorking) {
    Configuration::set_lock_on_timeout(true);
    start();
    post(DC::DidPairWithDeviceNotification);
    // The pointer is kept to show that an indicator update outside working leaves the paired menu
    // in place rather than rebuilding it.
    StatusMenu* paired_menu = menu();
    signal = 12;
    post(DC::DidUpdateIndicatorsNotification);
    EXPECT_EQ(menu(), paired_menu);
    EXPECT_EQ(controller->lock_on_signal_menu_item(), nullptr);

    post(DC::DidStartWorkingNotification);
    StatusMenu* working_menu = menu();
    StatusMenuItem* signal_item = controller->lock_on_signal_menu_item();
    ASSERT_NE(signal_item, nullptr);
    // Signal 12 against the default threshold of 25 gives this title.
    EXPECT_EQ(signal_item->title(), "Will lock if signal (12) < 25");
    // Unlock on signal is off by default, so its item is absent; lock on timeout was switched on
    // above.
    EXPECT_EQ(controller->unlock_on_signal_menu_item(), nullptr);
    ASSERT_NE(controller->lock_on_timeout_menu_item(), nullptr);

    signal = 31;
    timeout = 20;
    Configuration::set_threshold(40);
    post(DC::DidUpdateIndicatorsNotification);
    // The same menu and the same item object: an indicator update retitles in place, reading the
    // threshold of 40 at that moment.
    EXPECT_EQ(menu(), working_menu);
    EXPECT_EQ(controller->lock_on_signal_menu_item(), signal_item);
    // The text states the rule with the values now, not whether it holds.
    EXPECT_EQ(read(), followed_by_common({"Will lock if signal (31) < 40 [disabled]",
                                          "Will lock if timeout (20) > 15 [disabled]", "Turn Off", "Setup..."}));
}

TEST_F(StatusTest, EveryNewMenuStartsWithoutTheLastOnesDynamicItems) {
    Configuration::set_lock_on_timeout(true);
    start();
    post(DC::DidPairWithDeviceNotification);
    post(DC::DidStartWorkingNotification);
    ASSERT_NE(controller->lock_on_timeout_menu_item(), nullptr);
    post(DC::DidStopWorkingNotification);
    EXPECT_EQ(controller->lock_on_signal_menu_item(), nullptr);
    EXPECT_EQ(controller->lock_on_timeout_menu_item(), nullptr);

    // The timeout rule is switched off before the next working menu, so its item must not come
    // back from the earlier menu.
    Configuration::set_lock_on_timeout(false);
    post(DC::DidStartWorkingNotification);
    EXPECT_EQ(controller->lock_on_timeout_menu_item(), nullptr);
    EXPECT_EQ(read(), followed_by_common({"Will lock if signal (30) < 25 [disabled]", "Turn Off", "Setup..."}));
    // Replaced menus are gone once the event loop has turned.
    QPointer<StatusMenu> old_menu = menu();
    post(DC::DidUnlinkNotification);
    // Runs the queued deferred deletes so the guarded pointer can be seen to clear.
    testing_support::flush_deferred_deletes();
    EXPECT_TRUE(old_menu.isNull());
}

TEST_F(StatusTest, LaunchAtLoginTogglesTheLoginItem) {
    start();
    // Each choice toggles the helper app's registration, and the check mark in the menu read
    // afterwards follows it.
    choose(menu(), "Launch at login");
    EXPECT_TRUE(system_->login_items().is_registered(HelperApp));
    EXPECT_EQ(read(), followed_by_common(Lines{"Find device for pairing..."}, true));
    choose(menu(), "Launch at login");
    EXPECT_FALSE(system_->login_items().is_registered(HelperApp));
    EXPECT_EQ(read(), followed_by_common(Lines{"Find device for pairing..."}, false));
}

// One parameter case: a label for test names, how the login item is changed, and whether it ends
// up registered.
struct LoginItemChange {
    const char* what;
    enum Kind { registered_later, removed_later, refused } kind;
    bool registered;
};

void PrintTo(const LoginItemChange& c, std::ostream* os) {
    *os << c.what;
}

class LoginItemMarkTest : public StatusTest, public ::testing::WithParamInterface<LoginItemChange> {};

// The check mark shows the login item as it is whenever the menu opens, not
// as it was when the menu was built or as the user last chose it.
TEST_P(LoginItemMarkTest, TheMarkIsReadEachTimeTheMenuOpens) {
    start();
    switch (GetParam().kind) {
        case LoginItemChange::registered_later:
            // Registered through the system tools after start() built the menu, without the menu
            // taking part.
            TWSystemTools::enableAutostart();
            break;
        case LoginItemChange::removed_later:
            TWSystemTools::enableAutostart();
            // Opening the menu here reads the mark as checked, so the later removal has to be
            // noticed at the next opening.
            EXPECT_EQ(read(), followed_by_common(Lines{"Find device for pairing..."}, true));
            TWSystemTools::disableAutostart();
            break;
        case LoginItemChange::refused:
            // The simulated login items refuse registration, so choosing the toggle leaves the
            // helper app unregistered.
            system_->login_items().set_refuses_registration(true);
            choose(menu(), "Launch at login");
            break;
    }
    EXPECT_EQ(system_->login_items().is_registered(HelperApp), GetParam().registered);
    EXPECT_EQ(read(), followed_by_common(Lines{"Find device for pairing..."}, GetParam().registered));
    post(DC::DidPairWithDeviceNotification);
    EXPECT_EQ(read(), followed_by_common({"Turn On", "Setup..."}, GetParam().registered));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, LoginItemMarkTest,
    ::testing::Values(LoginItemChange{"registered after the menu was built, as at the first start",
                                      LoginItemChange::registered_later, true},
                      LoginItemChange{"removed behind the menu's back", LoginItemChange::removed_later, false},
                      LoginItemChange{"a registration the system refuses", LoginItemChange::refused, false}));

TEST_F(StatusTest, ChoosingAnItemRunsItsTargetsOperation) {
    gui_test::UrlRecorder browser;
    start();
    // Each choice is made on the menu of the state reached by the notifications before it; for
    // example, Find device and Setup... both record show_current_window.
    choose(menu(), "Find device for pairing...");
    post(DC::DidStartWaitingForDeviceNotification);
    choose(menu(), "Unpair");
    post(DC::DidPairWithDeviceNotification);
    choose(menu(), "Turn On");
    choose(menu(), "Setup...");
    post(DC::DidStartWorkingNotification);
    choose(menu(), "Turn Off");
    // Ideas & Support opens the support link through the recording browser instead of adding a
    // call.
    choose(menu(), "Ideas & Support");
    choose(menu(), "Quit");
    EXPECT_EQ(calls, (std::vector<std::string>{"show_current_window", "unlink", "turn_on", "show_current_window",
                                               "turn_off", "terminate"}));
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl("https://support.tarnwick.example")}));
    // The update check is the updater's own (tested with it): here only where the item sends it.
    for (QAction* action : menu()->actions()) {
        auto* item = qobject_cast<StatusMenuItem*>(action);
        if (!item || item->title() != "Check for updates...") continue;
        EXPECT_EQ(item->action_name(), "checkForUpdates");
        ASSERT_NE(item->target(), nullptr);
        EXPECT_EQ(item->target()->object(), &components::SoftwareUpdater::shared());
        EXPECT_TRUE(item->isEnabled());
    }
}

TEST_F(StatusTest, AFailingOperationIsLoggedAndTheMenuStays) {
    // Replaces turn_on with an operation that throws, before start(), so the paired menu's Turn On
    // item runs it.
    ActionTarget::class_named("DeviceController")->set_operation("turn_on", [](QAction*) {
        throw std::runtime_error("no phone");
    });
    start();
    post(DC::DidPairWithDeviceNotification);
    system_->system_log().clear();
    choose(menu(), "Turn On");
    EXPECT_EQ(system_->system_log().lines(), (std::deque<std::string>{"Menu item \"Turn On\" failed: no phone"}));
    EXPECT_EQ(read(), followed_by_common({"Turn On", "Setup..."}));
}
