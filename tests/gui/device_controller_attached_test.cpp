/*
 * Drives a linked device tab through the main-window fixture. SetUp links Ann from the list, and
 * each test then acts through the fixture's world, the clock or the tab's buttons. It checks the
 * short labels of what was posted, the shared settings panel and the tab's records. The cases are
 * signal and silence reports, a duplicate record taking over the attached one, forced cancel,
 * unlinking, calibration and the help sheet. A parameterized suite ends calibration in three ways
 * and checks that the values it found stay and that a later tab does not resume it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTextBrowser>

#include "core/lock_unlock_decision_maker.h"
#include "gui/device_controller.h"
#include "gui/information_window_controller.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/support/screenshot.h"

namespace gui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A tab with Ann attached, linked from the list.
class AttachedTabTest : public MainWindowTest {
protected:
    // The window is shown and the password stored before Ann's row is double-clicked; the final
    // take_posted drops the posts of linking so every test starts from an empty list.
    void SetUp() override {
        make_window();
        MainWindowController::show_current_window();
        store_password(kPassword);
        phone_in_range(kAnn, "Ann", "uid-ann", "80");
        testing_support::CapturedStdout quiet;
        double_click_row(0);
        ASSERT_NE(tab(), nullptr);
        take_posted();
    }
    // Enabled state of the four tab buttons in a fixed order: lock/unlock toggle, help, unlink,
    // calibrate; the ElementsAre checks below rely on this order.
    std::vector<bool> buttons_enabled() {
        return {tab()->lock_unlock_button()->isEnabled(), tab()->help_button()->isEnabled(),
                tab()->unlink_button()->isEnabled(), tab()->calibrate_button()->isEnabled()};
    }
    // Reads a label of the shared configuration panel by its object name.
    QString panel_text(const char* name) { return ConfigurationController::view()->findChild<QLabel*>(name)->text(); }
};

TEST_F(AttachedTabTest, EveryChangeOfSignalOrSilenceIsAnnouncedAndShownInThePanel) {
    // A report of -40 gives two indicators posts and shows 60 both in the panel field and in
    // device_signal.
    world->report(kAnn, -40);
    EXPECT_THAT(take_posted(), ElementsAre("indicators", "indicators"));
    EXPECT_EQ(panel_text("current_signal_field_1"), "60");
    EXPECT_EQ(DeviceController::device_signal(), 60);
    // Silence is then counted: one second gives one indicators post and a timeout of 1; two more
    // seconds give two posts and a panel timeout of 3.
    advance(1);
    EXPECT_THAT(take_posted(), ElementsAre("indicators"));
    EXPECT_EQ(DeviceController::device_timeout(), 1);
    advance(2);
    EXPECT_THAT(take_posted(), ElementsAre("indicators", "indicators"));
    EXPECT_EQ(panel_text("current_timeout_field"), "3");
    EXPECT_EQ(DeviceController::device_name(), "Ann");
}

TEST_F(AttachedTabTest, DuplicateRemovalOfTheAttachedRecordReattachesAndTheMachineFollows) {
    // Switched on first so the decision maker exists and the toggle is checked; the test then
    // checks that neither is lost when the record is swapped.
    DeviceController::turn_on();
    take_posted();
    auto old_record = tab()->device();
    // The raw pointer is kept only to compare identity after the swap: the same machine, not a new
    // one, must follow the kept record.
    auto* maker = tab()->decision_maker().get();
    world->copy_device(kAnn, kAnnAgain);
    // Hearing the copy leaves one record, under kAnnAgain; the tab, its machine and the linked
    // device all move to it, pair is posted again and stop working is not.
    hear(kAnnAgain);
    auto kept = record(kAnnAgain);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(record(kAnn), nullptr);
    EXPECT_EQ(tab()->device(), kept);
    EXPECT_EQ(tab()->decision_maker().get(), maker);
    EXPECT_EQ(maker->device(), kept);
    EXPECT_TRUE(tab()->lock_unlock_button()->isChecked());
    auto posted = take_posted();
    EXPECT_NE(std::find(posted.begin(), posted.end(), "pair"), posted.end());
    EXPECT_EQ(std::find(posted.begin(), posted.end(), "stop working"), posted.end());
    ASSERT_NE(IOSDevice::linked_device(), nullptr);
    EXPECT_EQ(IOSDevice::linked_device()->identifier(), kAnnAgain);
    EXPECT_TRUE(kept->authorized());
    EXPECT_FALSE(old_record->authorized());
    // The old record no longer reaches the tab.
    old_record->set_rssi(-30);
    EXPECT_THAT(take_posted(), IsEmpty());
}

TEST_F(AttachedTabTest, DuplicateRemovalOfOtherRecordsLeavesTheTabAlone) {
    // Bob and his copy are heard without ever being attached, so removing one of them must not
    // touch Ann's tab or post pair.
    world->phone(kBob, "Bob", "uid-bob", "70");
    hear(kBob);
    world->copy_device(kBob, "6A1F0000-0000-4000-8000-00000000B002");
    hear("6A1F0000-0000-4000-8000-00000000B002");
    EXPECT_EQ(tab()->device(), record(kAnn));
    auto posted = take_posted();
    EXPECT_EQ(std::find(posted.begin(), posted.end(), "pair"), posted.end());
}

TEST_F(AttachedTabTest, ForceCancelWhileOnStopsWorkingThenUnlinksAndReleasesTheAssertion) {
    // turn_on takes one power assertion, which force_cancel must release along with the tab and
    // the linked device.
    DeviceController::turn_on();
    take_posted();
    EXPECT_EQ(system->power_assertions().held().size(), 1u);
    // While on, force_cancel posts stop working before unlink, in that order, and returns to the
    // main tab.
    DeviceController::force_cancel();
    EXPECT_THAT(take_posted(), ElementsAre("stop working", "unlink"));
    EXPECT_EQ(system->power_assertions().held().size(), 0u);
    EXPECT_EQ(DeviceController::current(), nullptr);
    EXPECT_EQ(tab(), nullptr);
    EXPECT_EQ(IOSDevice::linked_device(), nullptr);
    EXPECT_EQ(current_tab(), MainWindowController::MAIN_WINDOW_TAB_IDENTIFIER);
    // With no current tab, a second force_cancel posts nothing.
    DeviceController::force_cancel();
    EXPECT_THAT(take_posted(), IsEmpty());
}

TEST_F(AttachedTabTest, TheUnlinkButtonGoesBackToTheEmptiedList) {
    EXPECT_EQ(rows(), 1);
    click(tab()->unlink_button());
    EXPECT_THAT(take_posted(), ElementsAre("unlink"));
    EXPECT_EQ(tab(), nullptr);
    EXPECT_EQ(current_tab(), MainWindowController::MAIN_WINDOW_TAB_IDENTIFIER);
    // The window goes back to the list's size and title.
    EXPECT_EQ(main_window()->size(), QSize(365, 298));
    EXPECT_EQ(main_window()->windowTitle(), "Tarnwick");
    EXPECT_EQ(rows(), 0);
    // Passes whether Ann's record was removed or only lost its authorization.
    EXPECT_FALSE(record(kAnn) && record(kAnn)->authorized());
    // Another unlink while the list is shown finds nobody listening.
    platform::NotificationCenter::default_center().post(DeviceController::DidUnlinkNotification);
    EXPECT_EQ(current_tab(), MainWindowController::MAIN_WINDOW_TAB_IDENTIFIER);
}

TEST_F(AttachedTabTest, CalibrationDisablesTheOtherButtonsUntilItIsSwitchedOff) {
    // While calibrating, only the calibrate toggle stays enabled, so it alone can end calibration;
    // the second click restores all four buttons.
    click(tab()->calibrate_button());
    EXPECT_THAT(take_posted(), ElementsAre("start calibration"));
    EXPECT_TRUE(ConfigurationController::shared().calibrate());
    EXPECT_THAT(buttons_enabled(), ElementsAre(false, false, false, true));
    click(tab()->calibrate_button());
    EXPECT_THAT(take_posted(), ElementsAre("stop calibration"));
    EXPECT_FALSE(ConfigurationController::shared().calibrate());
    EXPECT_THAT(buttons_enabled(), ElementsAre(true, true, true, true));
}

// Parameter for CalibrationEndTest: how names the case in test output, and kind picks the way the
// panel is lost.
struct PanelLoss {
    const char* how;
    enum Kind { bluetooth_off, bluetooth_unsupported, new_tab } kind;
};

// gtest finds this overload by argument-dependent lookup and prints the case name instead of the
// struct's bytes.
void PrintTo(const PanelLoss& loss, std::ostream* os) {
    *os << loss.how;
}

class CalibrationEndTest : public AttachedTabTest, public ::testing::WithParamInterface<PanelLoss> {
protected:
    QLineEdit* value_field() { return ConfigurationController::view()->findChild<QLineEdit*>("signal_lock_field"); }
    QWidget* stepper() { return ConfigurationController::view()->findChild<QWidget*>("signal_lock_stepper"); }
};

// Calibration belongs to the tab that shows the panel. When the tab loses
// it, calibration ends as if the user had stopped it: the values found stay,
// the panel is editable again, and another tab's phone changes nothing.
TEST_P(CalibrationEndTest, CalibrationEndsWithItsTabKeepingItsValues) {
    // Calibration is started and fed a reading of -45 for 7 seconds; the values it reaches,
    // threshold 53 and timeout 10, are asserted first so the later checks compare against known
    // numbers.
    click(tab()->calibrate_button());
    hear(kAnn, -45);
    advance(7);
    ASSERT_EQ(Configuration::threshold(), 53);
    ASSERT_EQ(Configuration::max_timeout(), 10);
    // Cleared so that the first post after the loss is the one checked below.
    take_posted();
    std::unique_ptr<DeviceController> other;
    switch (GetParam().kind) {
        case PanelLoss::bluetooth_off:
            system->bluetooth_power().switch_by_user(false);
            break;
        case PanelLoss::bluetooth_unsupported:
            world->set_power(platform::CentralManagerState::unsupported);
            advance(0.1);
            break;
        case PanelLoss::new_tab:
            // A second tab for the same record takes the panel; other being set also chooses the
            // branch after the common checks.
            other = std::make_unique<DeviceController>(record(kAnn));
            break;
    }
    auto posted = take_posted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front(), "stop calibration");
    EXPECT_FALSE(ConfigurationController::shared().calibrate());
    EXPECT_EQ(Configuration::threshold(), 53);
    EXPECT_EQ(Configuration::max_timeout(), 10);
    EXPECT_EQ(value_field()->text(), "53");
    EXPECT_FALSE(value_field()->isReadOnly());
    // The field's text color must not be blue once calibration has ended.
    EXPECT_NE(value_field()->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_TRUE(stepper()->isEnabled());

    if (other) {
        // The old tab's toggle is off again, and the new tab holds the panel.
        EXPECT_FALSE(DeviceController::current() == tab());
        EXPECT_FALSE(tab()->calibrate_button()->isChecked());
        EXPECT_TRUE(other->view()->isAncestorOf(ConfigurationController::view()));
        return;
    }
    // The phone linked again in a new tab: nothing follows its signal.
    EXPECT_EQ(tab(), nullptr);
    testing_support::flush_deferred_deletes();
    // A sheet left showing is closed by its default button, then both the system switch and the
    // central state are set back on before Ann is linked again.
    if (sheet()) click(alert()->defaultButton());
    system->bluetooth_power().switch_by_user(true);
    world->set_power(platform::CentralManagerState::powered_on);
    advance(0.1);
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    {
        testing_support::CapturedStdout quiet;
        double_click_row(0);
    }
    ASSERT_NE(tab(), nullptr);
    EXPECT_FALSE(tab()->calibrate_button()->isChecked());
    EXPECT_TRUE(tab()->lock_unlock_button()->isEnabled());
    // A weak reading for 30 seconds leaves the found values unchanged and the field editable, so
    // calibration did not resume in the new tab.
    hear(kAnn, -90);
    advance(30);
    EXPECT_EQ(Configuration::threshold(), 53);
    EXPECT_EQ(Configuration::max_timeout(), 10);
    EXPECT_FALSE(value_field()->isReadOnly());
}

// Three ways the panel is lost; PrintTo gives each case its readable name.
INSTANTIATE_TEST_SUITE_P(Losses, CalibrationEndTest,
                         ::testing::Values(PanelLoss{"Bluetooth off", PanelLoss::bluetooth_off},
                                           PanelLoss{"Bluetooth unsupported", PanelLoss::bluetooth_unsupported},
                                           PanelLoss{"a new tab", PanelLoss::new_tab}));

TEST_F(AttachedTabTest, HelpOpensTheGuideOnEveryClick) {
    // The help sheet opens, closes through its got_it_button, and opens again on a second click.
    click(tab()->help_button());
    ASSERT_NE(tab()->c(), nullptr);
    EXPECT_EQ(tab()->c()->file(), "help");
    EXPECT_EQ(tab()->c()->title(), "Tarnwick Help");
    EXPECT_FALSE(tab()->c()->show_again());
    EXPECT_EQ(sheet(), tab()->c()->window());
    EXPECT_EQ(sheet()->windowTitle(), "Tarnwick Help");
    EXPECT_TRUE(testing_support::save_screenshot(sheet(), "main_window_help_sheet"));
    click(sheet()->findChild<QAbstractButton*>("got_it_button"));
    EXPECT_EQ(sheet(), nullptr);
    click(tab()->help_button());
    EXPECT_NE(sheet(), nullptr);
}

}  // namespace
}  // namespace gui_test
