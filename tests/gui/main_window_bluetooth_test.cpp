/*
 * Checks how the main window reacts when the simulated radio is switched off by the user or
 * reported unsupported: the device list empties, a linked phone is unlinked, the device tab closes
 * and an alert sheet offers the way back. BluetoothGoneTest builds and shows the window with the
 * right password already stored, so a double click links without a password sheet. link_ann drives
 * a double click through to an open device tab and then drains the notifications it caused.
 * take_posted empties the fixture's record, so each expectation sees only what happened since the
 * previous call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "core/system_tools/tw_system_tools.h"
#include "gui/main_window_controller.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/support/screenshot.h"

namespace gui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BluetoothGoneTest : public MainWindowTest {
protected:
    void SetUp() override {
        make_window();
        window().load_main_window();
        MainWindowController::show_current_window();
        store_password(kPassword);
    }
    void link_ann() {
        phone_in_range(kAnn, "Ann", "uid-ann", "80");
        // Swallows what the double click prints, since selecting the device tab writes a line to
        // stdout.
        testing_support::CapturedStdout quiet;
        double_click_row(0);
        ASSERT_NE(tab(), nullptr);
        // Drains the pair notification so a test's later take_posted sees only what the power
        // change posts.
        take_posted();
    }
    // The window's reaction to this switch needs no time to pass: the tests read its effects with
    // no advance after it.
    void power_off() { system->bluetooth_power().switch_by_user(false); }
    // Only visible buttons are listed, so a button the alert holds but hides is left out of the
    // expected titles.
    QStringList alert_buttons() {
        QStringList titles;
        for (QAbstractButton* button : alert()->buttons())
            if (button->isVisible()) titles << button->text();
        return titles;
    }
    // isVisibleTo the main window rather than isVisible, so the check holds even while the window
    // itself is hidden.
    bool scanning() { return window().scan_indicator()->isVisibleTo(main_window()); }
};

TEST_F(BluetoothGoneTest, OffWhileTheDeviceTabIsShownUnlinksAndOffersToTurnItOn) {
    link_ann();
    // Starting work gives the power loss something to stop, and could hold a power assertion that
    // must then be released.
    DeviceController::turn_on();
    take_posted();
    power_off();
    // Order matters: work stops before the phone is unlinked.
    EXPECT_THAT(take_posted(), ElementsAre("stop working", "unlink"));
    EXPECT_EQ(tab(), nullptr);
    EXPECT_EQ(IOSDevice::linked_device(), nullptr);
    EXPECT_EQ(system->power_assertions().held().size(), 0u);
    EXPECT_EQ(current_tab(), MainWindowController::MAIN_WINDOW_TAB_IDENTIFIER);
    EXPECT_EQ(main_window()->size(), QSize(365, 298));
    EXPECT_EQ(main_window()->windowTitle(), "Tarnwick");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(window().status_label()->text(), "Powered Off.");
    EXPECT_FALSE(scanning());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), "Please turn Bluetooth On");
    EXPECT_EQ(alert()->informativeText(), "Tarnwick requires Bluetooth to operate properly.");
    EXPECT_EQ(alert()->icon(), QMessageBox::Critical);
    EXPECT_EQ(alert_buttons(), QStringList({"Turn On", "OK"}));
    EXPECT_TRUE(testing_support::save_screenshot(alert(), "sheet_bluetooth_off"));
    // Turn On dismisses the sheet and powers the radio at once, but the status and scan indicator
    // change only after the central reports, hence the advance below.
    press_alert_button("Turn On");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(system->bluetooth_power().powered());
    advance(0.1);
    EXPECT_EQ(window().status_label()->text(), "Scanning for devices...");
    EXPECT_TRUE(scanning());
}

TEST_F(BluetoothGoneTest, OkLeavesBluetoothOffAndASecondNoticeShowsNoSecondSheet) {
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    system->bluetooth_power().switch_by_user(false);
    QWidget* first = sheet();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rows(), 0);
    // Posting the power-off notice again without a second power change must leave the one sheet up
    // and add no second message box.
    platform::NotificationCenter::default_center().post(Bluetooth::DidDetectBluetoothPoweredOff);
    EXPECT_EQ(sheet(), first);
    EXPECT_EQ(main_window()->findChildren<QMessageBox*>().size(), 1);
    // OK only dismisses the sheet; the radio stays off.
    press_alert_button("OK");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(system->bluetooth_power().powered());
}

TEST_F(BluetoothGoneTest, OffWithNoPhoneLinkedEmptiesTheListAndStaysOnIt) {
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    power_off();
    // With nothing linked, no device notification is posted, yet the list still empties and the
    // alert still comes.
    EXPECT_THAT(take_posted(), IsEmpty());
    EXPECT_EQ(current_tab(), MainWindowController::MAIN_WINDOW_TAB_IDENTIFIER);
    EXPECT_EQ(rows(), 0);
    EXPECT_NE(alert(), nullptr);
}

TEST_F(BluetoothGoneTest, OffWhileAnotherSheetIsUpShowsNoBluetoothSheet) {
    struct Case {
        const char* what;
        std::function<void()> open_sheet;
    };
    // Each case opens a different sheet from the row: with the password removed from the keychain
    // the password sheet, with charge 5 the low-charge alert.
    for (const Case& c : {Case{"password sheet",
                               [this] {
                                   TWSystemTools::removePasswordFromKeychain();
                                   double_click_row(0);
                               }},
                          Case{"low-charge sheet", [this] {
                                   record(kAnn)->set_charge(5);
                                   double_click_row(0);
                               }}}) {
        SCOPED_TRACE(c.what);
        // The previous round left the radio off, so each round switches it back on and waits for
        // the central to report.
        system->bluetooth_power().switch_by_user(true);
        advance(0.1);
        phone_in_range(kAnn, "Ann", "uid-ann", "80");
        c.open_sheet();
        QWidget* up = sheet();
        ASSERT_NE(up, nullptr);
        if (std::string(c.what) == "password sheet") {
            EXPECT_TRUE(testing_support::save_screenshot(up, "sheet_password_over_list"));
        }
        power_off();
        // The sheet already up keeps its place; no Bluetooth sheet is stacked over it.
        EXPECT_EQ(sheet(), up);
        EXPECT_EQ(rows(), 0);
        EXPECT_EQ(window().status_label()->text(), "Powered Off.");
        // The sheet that was up ends as its user ends it; nothing is linked.
        if (alert()) {
            // The low-charge alert is answered with OK; with the list emptied that links nothing.
            press_alert_button("OK");
        } else {
            // The password case is answered with the right password; with no row left the tab
            // still stays closed.
            answer_password_sheet(kPassword);
        }
        EXPECT_EQ(tab(), nullptr);
        // The password case removed the stored password; putting it back readies the next round.
        store_password(kPassword);
    }
}

// Bluetooth goes off while a stored password that is no longer right is
// checked: the emptied list has nothing to link, so no password is asked.
TEST_F(BluetoothGoneTest, OffWhileTheStoredPasswordIsCheckedEndsTheLinking) {
    // A stored password other than the login password makes the check last the simulated
    // authority's wrong-password delay.
    store_password("old horse");
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    double_click_row(0);
    EXPECT_EQ(sheet(), nullptr);
    power_off();
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), "Please turn Bluetooth On");
    // Once the delay has passed, the refused check must not bring up the password sheet over an
    // empty list.
    advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay);
    EXPECT_NE(sheet(), PasswordController::shared().window());
    EXPECT_FALSE(PasswordController::shared().window()->isVisible());
    EXPECT_EQ(tab(), nullptr);
}

TEST_F(BluetoothGoneTest, UnsupportedUnlinksAndItsOnlyWayOutQuits) {
    link_ann();
    // Unsupported comes from the radio world, not the user; only unlink is posted because no work
    // was started.
    world->set_power(platform::CentralManagerState::unsupported);
    EXPECT_THAT(take_posted(), ElementsAre("unlink"));
    EXPECT_EQ(current_tab(), MainWindowController::MAIN_WINDOW_TAB_IDENTIFIER);
    EXPECT_EQ(window().status_label()->text(), "Unsupported.");
    EXPECT_FALSE(scanning());
    EXPECT_EQ(rows(), 0);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->text(), "Bluetooth LE is unsupported on your system.");
    EXPECT_EQ(alert()->informativeText(), "Tarnwick requires Bluetooth LE to operate properly.");
    EXPECT_EQ(alert_buttons(), QStringList({"Quit Tarnwick"}));
    EXPECT_TRUE(testing_support::save_screenshot(alert(), "sheet_bluetooth_unsupported"));
    // Quitting goes through the terminate hook the fixture installs, which counts calls instead of
    // ending the process.
    EXPECT_EQ(terminations, 0);
    press_alert_button("Quit Tarnwick");
    EXPECT_EQ(terminations, 1);
}

TEST_F(BluetoothGoneTest, UnsupportedIsShownEvenOverAnotherSheet) {
    // Charge 5 raises the low-charge alert first; unsupported is then shown as a second visible
    // message box over it.
    phone_in_range(kAnn, "Ann", "uid-ann", "5");
    double_click_row(0);
    ASSERT_NE(alert(), nullptr);
    world->set_power(platform::CentralManagerState::unsupported);
    QList<QMessageBox*> boxes;
    for (QMessageBox* box : main_window()->findChildren<QMessageBox*>())
        if (box->isVisible()) boxes << box;
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes.last()->text(), "Bluetooth LE is unsupported on your system.");
}

}  // namespace
}  // namespace gui_test
