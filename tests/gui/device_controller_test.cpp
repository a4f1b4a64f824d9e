/*
 * Tests a device tab from creation to use. It covers restoring a phone linked in an earlier run,
 * either at once when it is already listed or behind a working view while it is sought, and
 * leaving that search. It also covers switching locking and unlocking on and off by the toggle, by
 * turn_on and turn_off, or automatically. The fixture helpers build the window, link Ann from the
 * list, and read the shared settings panel, the buttons and the held power assertions. A
 * parameterized suite checks that the window fitted to a restored tab matches its size after a
 * link from the list.
 */
#include "gui/device_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "core/lock_unlock_decision_maker.h"
#include "core/system_tools/tw_system_tools.h"
#include "gui/information_window_controller.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/support/screenshot.h"

namespace gui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class DeviceControllerTest : public MainWindowTest {
protected:
    // A run that finds Ann linked from the last one, started by the user
    // or by the login-item launcher.
    void start_with_ann_stored(bool autolaunched = false) {
        // The stored link and any autolaunch arguments are in place before make_window, and
        // load_linked_device then restores the tab with stdout captured.
        store_linked(kAnn, "Ann", "uid-ann");
        if (autolaunched) LaunchArguments::set_arguments(std::vector<std::string>{"/usr/bin/tarnwick", "autolaunch"});
        make_window();
        testing_support::CapturedStdout quiet;
        window().load_linked_device();
    }
    // Ann linked from the list.
    void link_ann() {
        // Same steps as the attached-tab SetUp, without showing the window; take_posted drops what
        // linking posted.
        store_password(kPassword);
        phone_in_range(kAnn, "Ann", "uid-ann", "80");
        testing_support::CapturedStdout quiet;
        double_click_row(0);
        ASSERT_NE(tab(), nullptr);
        take_posted();
    }
    QWidget* panel() { return ConfigurationController::view(); }
    // The panel is shared by all tabs, so it counts as shown only when it is both visible to this
    // tab's view and placed under it.
    bool panel_shown() { return panel()->isVisibleTo(tab()->view()) && tab()->view()->isAncestorOf(panel()); }
    // Stricter than not read-only: the stepper must be enabled and the field writable.
    bool panel_controls_enabled() {
        return panel()->findChild<QWidget*>("signal_lock_stepper")->isEnabled() &&
               !panel()->findChild<QLineEdit*>("signal_lock_field")->isReadOnly();
    }
    std::vector<bool> buttons_enabled() {
        return {tab()->lock_unlock_button()->isEnabled(), tab()->help_button()->isEnabled(),
                tab()->unlink_button()->isEnabled(), tab()->calibrate_button()->isEnabled()};
    }
    // Number of power assertions currently held by the simulated system.
    std::size_t assertions_held() { return system->power_assertions().held().size(); }
};

TEST_F(DeviceControllerTest, AStoredPhoneAlreadyListedIsAttachedAtOnce) {
    // Ann is listed before the stored link is loaded, so the tab attaches at once without a
    // working view; a second load keeps the same tab.
    make_window();
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    store_linked(kAnn, "Ann", "uid-ann");
    testing_support::CapturedStdout quiet;
    window().load_linked_device();
    ASSERT_NE(tab(), nullptr);
    EXPECT_THAT(take_posted(), ElementsAre("start waiting", "pair"));
    EXPECT_EQ(tab()->device(), record(kAnn));
    EXPECT_EQ(tab()->working_controller(), nullptr);
    EXPECT_TRUE(panel_shown());
    EXPECT_THAT(buttons_enabled(), ElementsAre(true, true, true, true));
    DeviceController* first = tab();
    window().load_linked_device();
    EXPECT_EQ(tab(), first);
}

TEST_F(DeviceControllerTest, AStoredPhoneNotYetListedIsSoughtBehindTheWorkingView) {
    start_with_ann_stored();
    MainWindowController::show_current_window();
    EXPECT_THAT(take_posted(), ElementsAre("start waiting"));
    ASSERT_NE(tab()->working_controller(), nullptr);
    WorkingController* working = tab()->working_controller();
    EXPECT_EQ(working->device_name()->text(), "Trying to find Ann...");
    EXPECT_TRUE(working->indicator()->busy());
    // While Ann is sought, the working view covers the whole tab, the panel is hidden and all four
    // buttons are disabled.
    EXPECT_TRUE(working->view()->isVisible());
    EXPECT_EQ(working->view()->geometry(), tab()->view()->rect());
    EXPECT_FALSE(panel()->isVisibleTo(tab()->view()));
    EXPECT_THAT(buttons_enabled(), ElementsAre(false, false, false, false));
    EXPECT_EQ(main_window()->windowTitle(), "Tarnwick setup for Ann");
    EXPECT_TRUE(testing_support::save_screenshot(main_window(), "main_window_working_view"));

    // Another phone in range neither ends the search nor posts anything.
    phone_in_range(kBob, "Bob", "uid-bob", "80");
    EXPECT_NE(tab()->working_controller(), nullptr);
    EXPECT_THAT(take_posted(), IsEmpty());

    // Ann in range ends the search: the tab takes her record, authorizes it and posts pair first.
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    EXPECT_EQ(tab()->working_controller(), nullptr);
    EXPECT_EQ(tab()->device(), record(kAnn));
    EXPECT_TRUE(record(kAnn)->authorized());
    EXPECT_TRUE(panel_shown());
    EXPECT_THAT(buttons_enabled(), ElementsAre(true, true, true, true));
    auto posted = take_posted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front(), "pair");
}

struct Restore {
    const char* what;
    bool autolaunched;
};

void PrintTo(const Restore& restore, std::ostream* os) {
    *os << restore.what;
}

class RestoredTabSizeTest : public DeviceControllerTest, public ::testing::WithParamInterface<Restore> {
protected:
    // The window's size once its tab shows the settings panel, and whether
    // every label of the panel has the room it asks for.
    QSize settled_size() {
        // Layouts are settled first so that the size read includes pending changes.
        testing_support::settle_layouts();
        return main_window()->size();
    }
    // Collects the text of every visible button narrower than its size hint and of every visible
    // label narrower than its minimum size hint.
    static QStringList cut_labels(QWidget* panel) {
        QStringList cut;
        for (auto* box : panel->findChildren<QAbstractButton*>())
            if (box->isVisible() && box->width() < box->sizeHint().width()) cut << box->text();
        for (auto* label : panel->findChildren<QLabel*>())
            if (label->isVisible() && label->width() < label->minimumSizeHint().width()) cut << label->text();
        return cut;
    }
};

// The working view covers the tab while the stored phone is sought; once it
// is found the panel shows and the window, as the user sees it, is as wide
// as when a phone is linked from the list, with nothing cut off. A window
// hidden meanwhile (a start at login) is fitted when it is shown.
TEST_P(RestoredTabSizeTest, TheWindowFitsThePanelOnceTheStoredPhoneIsFound) {
    start_with_ann_stored(GetParam().autolaunched);
    // At login the window stays hidden until it is shown after the phone is found, which is when
    // it must be fitted.
    if (!GetParam().autolaunched) MainWindowController::show_current_window();
    ASSERT_NE(tab()->working_controller(), nullptr);
    const QSize while_sought = settled_size();
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    ASSERT_TRUE(panel_shown());
    MainWindowController::show_current_window();
    const QSize restored = settled_size();
    // The restored tab must be wider than the working view was.
    EXPECT_GT(restored.width(), while_sought.width());
    // On failure, the message lists the cut texts.
    EXPECT_TRUE(cut_labels(panel()).isEmpty()) << cut_labels(panel()).join(", ").toStdString();
    EXPECT_TRUE(testing_support::save_screenshot(main_window(), "main_window_device_tab_restored"));

    // Unlinking and then linking from the list must give the same settled size as the restore.
    click(tab()->unlink_button());
    testing_support::flush_deferred_deletes();
    link_ann();
    EXPECT_EQ(settled_size(), restored);
}

INSTANTIATE_TEST_SUITE_P(Starts, RestoredTabSizeTest,
                         ::testing::Values(Restore{"by the user", false}, Restore{"at login, window hidden", true}));

TEST_F(DeviceControllerTest, ARecordWithoutItsNameIsTakenOnceTheNameIsRead) {
    start_with_ann_stored();
    // The record carries only an identifier and a unique id at first. A unique id update alone
    // leaves the search running and the tab's record without a peripheral, and the later name
    // update attaches this same object.
    auto nameless = std::make_shared<IOSDevice>();
    nameless->set_identifier(kAnn);
    nameless->set_unique_id("uid-ann");
    auto& center = platform::NotificationCenter::default_center();
    center.post(Bluetooth::DidUpdateUniqueIDForDeviceNotification, nameless);
    EXPECT_NE(tab()->working_controller(), nullptr);
    EXPECT_EQ(tab()->device()->peripheral(), nullptr);
    nameless->set_name("Ann");
    center.post(Bluetooth::DidUpdateNameForDeviceNotification, nameless);
    EXPECT_EQ(tab()->working_controller(), nullptr);
    EXPECT_EQ(tab()->device(), nameless);
}

struct Leave {
    const char* what;
    bool by_cancel_button;
};

void PrintTo(const Leave& leave, std::ostream* os) {
    *os << leave.what;
}

class LeavingTheSearchTest : public DeviceControllerTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeavingTheSearchTest, ForgetsTheStoredPhoneAndTheNextTabShowsThePanel) {
    start_with_ann_stored();
    take_posted();
    // Cancel in the working view and DeviceController::unlink both forget the stored phone, post
    // unlink and return to the main tab.
    if (GetParam().by_cancel_button) {
        click(tab()->working_controller()->view()->findChild<QPushButton*>("cancel_button"));
    } else {
        DeviceController::unlink();
    }
    EXPECT_THAT(take_posted(), ElementsAre("unlink"));
    EXPECT_EQ(DeviceController::current(), nullptr);
    EXPECT_EQ(tab(), nullptr);
    EXPECT_EQ(IOSDevice::linked_device(), nullptr);
    EXPECT_EQ(current_tab(), MainWindowController::MAIN_WINDOW_TAB_IDENTIFIER);
    testing_support::flush_deferred_deletes();
    // Once the phone is forgotten, Ann coming in range attaches nothing and posts nothing until
    // she is linked from the list.
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    EXPECT_THAT(take_posted(), IsEmpty());
    link_ann();
    EXPECT_TRUE(panel_shown());
    EXPECT_THAT(buttons_enabled(), ElementsAre(true, true, true, true));
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTheSearchTest,
                         ::testing::Values(Leave{"Cancel", true}, Leave{"Unpair from the status menu", false}));

TEST_F(DeviceControllerTest, TheToggleSwitchesLockingAndUnlockingOnAndOff) {
    make_window();
    link_ann();
    // A click on the toggle creates a decision maker for Ann, posts start working and turns the
    // setting on, yet holds no power assertion, unlike turn_on below. Only the toggle stays
    // enabled and the panel is locked.
    click(tab()->lock_unlock_button());
    ASSERT_NE(tab()->decision_maker(), nullptr);
    EXPECT_EQ(tab()->decision_maker()->device(), record(kAnn));
    EXPECT_THAT(take_posted(), ElementsAre("start working"));
    EXPECT_TRUE(Configuration::tarnwick_enabled());
    EXPECT_THAT(buttons_enabled(), ElementsAre(true, false, false, false));
    EXPECT_FALSE(panel_controls_enabled());
    EXPECT_EQ(assertions_held(), 0u);
    EXPECT_TRUE(testing_support::save_screenshot(main_window(), "main_window_device_tab_on"));
    // A second click removes the machine and restores every control.
    click(tab()->lock_unlock_button());
    EXPECT_EQ(tab()->decision_maker(), nullptr);
    EXPECT_THAT(take_posted(), ElementsAre("stop working"));
    EXPECT_FALSE(Configuration::tarnwick_enabled());
    EXPECT_THAT(buttons_enabled(), ElementsAre(true, true, true, true));
    EXPECT_TRUE(panel_controls_enabled());
}

TEST_F(DeviceControllerTest, TurnOnAndOffTakeAndReleaseTheSleepAssertionOnlyWhenTheyChangeSomething) {
    make_window();
    link_ann();
    // turn_off while off, and a repeated turn_on or turn_off, post nothing and leave the assertion
    // count as it was: one while on, none while off.
    DeviceController::turn_off();
    EXPECT_THAT(take_posted(), IsEmpty());
    DeviceController::turn_on();
    DeviceController::turn_on();
    EXPECT_THAT(take_posted(), ElementsAre("start working"));
    EXPECT_TRUE(tab()->lock_unlock_button()->isChecked());
    EXPECT_EQ(assertions_held(), 1u);
    DeviceController::turn_off();
    DeviceController::turn_off();
    EXPECT_THAT(take_posted(), ElementsAre("stop working"));
    EXPECT_EQ(assertions_held(), 0u);
}

TEST_F(DeviceControllerTest, TheDecisionMachineGivingUpSwitchesTheToggleOff) {
    // The simulated screen ignores lock requests, so the lock asked for by the weak, silent phone
    // never happens.
    system->screen().set_response(platform::SimulatedScreen::Response::ignore);
    make_window();
    link_ann();
    DeviceController::turn_on();
    take_posted();
    // The phone goes quiet and weak; the lock is asked for and never comes.
    hear(kAnn, -95);
    // Two and then eleven more seconds pass; by then the machine has given up, and the toggle, the
    // machine and the setting are all off with every button enabled.
    advance(2);
    advance(11);
    EXPECT_FALSE(tab()->lock_unlock_button()->isChecked());
    EXPECT_EQ(tab()->decision_maker(), nullptr);
    auto posted = take_posted();
    EXPECT_NE(std::find(posted.begin(), posted.end(), "stop working"), posted.end());
    EXPECT_FALSE(Configuration::tarnwick_enabled());
    EXPECT_EQ(assertions_held(), 1u);
    EXPECT_THAT(buttons_enabled(), ElementsAre(true, true, true, true));
    run_pending();
}

TEST_F(DeviceControllerTest, AnAutomaticStartSwitchesBackOnWithoutTheSleepAssertion) {
    // With the setting on and an autolaunch, finding Ann posts pair and then start working, and
    // turns the toggle on without a power assertion, leaving only the toggle enabled.
    Configuration::set_tarnwick_enabled(true);
    start_with_ann_stored(true);
    take_posted();
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    auto posted = take_posted();
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[0], "pair");
    EXPECT_EQ(posted[1], "start working");
    EXPECT_TRUE(tab()->lock_unlock_button()->isChecked());
    EXPECT_NE(tab()->decision_maker(), nullptr);
    EXPECT_EQ(assertions_held(), 0u);
    EXPECT_TRUE(panel_shown());
    EXPECT_THAT(buttons_enabled(), ElementsAre(true, false, false, false));
}

TEST_F(DeviceControllerTest, AStartByTheUserLeavesTheToggleOffAndTheSettingOn) {
    // Started by the user, the found phone leaves the toggle off and no machine, while the setting
    // itself stays on.
    Configuration::set_tarnwick_enabled(true);
    start_with_ann_stored(false);
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    EXPECT_FALSE(tab()->lock_unlock_button()->isChecked());
    EXPECT_EQ(tab()->decision_maker(), nullptr);
    EXPECT_TRUE(Configuration::tarnwick_enabled());
}

}  // namespace
}  // namespace gui_test
