/*
 * Tests the main window controller on the simulated radio: how the window is made and shown, how
 * the device table fills and updates from advertisement reports, and how a double click on a row
 * leads through the password check and the low-charge alert to the device tab.
 * MainWindowControllerTest adds link_ann, which stores the password, brings a phone into range and
 * double clicks its row while keeping what that prints. Parameterized suites run the password path
 * for three keychain states and the charge path for several charges. Time moves only through
 * advance, so each expected state follows a report or delay the test itself drives.
 */
#include "gui/main_window_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

#include "core/system_tools/tw_system_tools.h"
#include "gui/device_table_model.h"
#include "gui/views/navigating_tab_view.h"
#include "tests/gui/main_window_fixture.h"
#include "tests/support/screenshot.h"

namespace gui_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class MainWindowControllerTest : public MainWindowTest {
protected:
    // The list with Ann on it and her row double-clicked, the password stored.
    void link_ann(const char* charge = "80") {
        store_password(kPassword);
        phone_in_range(kAnn, "Ann", "uid-ann", charge);
        ASSERT_EQ(rows(), 1);
        testing_support::CapturedStdout out;
        double_click_row(0);
        // Keeps the printed lines so a test can check what selecting the device tab wrote.
        select_lines = out.text();
    }
    // True whenever the class-wide linked device is set, whether or not a tab is open.
    bool linked() const { return IOSDevice::linked_device() != nullptr; }

    std::string select_lines;
};

TEST_F(MainWindowControllerTest, IsMadeHiddenFloatingAndComesBackAfterClosing) {
    make_window();
    EXPECT_FALSE(main_window()->isVisible());
    // The window is made hidden but already flagged to stay on top of others.
    EXPECT_TRUE(main_window()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(MainWindowController::window(), main_window());
    MainWindowController::show_current_window();
    EXPECT_TRUE(main_window()->isVisible());
    // Closing only hides the window; show_current_window brings the same window back.
    EXPECT_TRUE(main_window()->close());
    EXPECT_FALSE(main_window()->isVisible());
    MainWindowController::show_current_window();
    EXPECT_TRUE(main_window()->isVisible());
}

TEST_F(MainWindowControllerTest, TheMainTabHasItsSizeAndTitleAndIsSelectedOnce) {
    make_window();
    window().load_main_window();
    EXPECT_EQ(current_tab(), MainWindowController::MAIN_WINDOW_TAB_IDENTIFIER);
    EXPECT_EQ(main_window()->size(), QSize(365, 298));
    EXPECT_EQ(main_window()->windowTitle(), "Tarnwick");
    // The device tab's registered size is kept in the tab view's map and applied only when that
    // tab is selected.
    EXPECT_EQ(window().tabs()->sizes_identifiers().at(MainWindowController::DEVICE_TAB_IDENTIFIER), QSize(442, 160));
    window().tabs()->setCurrentIndex(1);
    // Loading again while another tab is current keeps that tab instead of reselecting the main
    // one.
    window().load_main_window();
    EXPECT_EQ(window().tabs()->currentIndex(), 1);
}

TEST_F(MainWindowControllerTest, TheTableListsThePhonesWithTheirSignalNameAndCharge) {
    make_window();
    EXPECT_EQ(window().numberOfRowsInTableView(), 0);
    // A device that is not a phone of the companion app is heard but never listed.
    world->device(kBob, std::string("Speaker"));
    hear(kBob);
    EXPECT_EQ(rows(), 0);
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    // The expectations pair each report with its signal text: -40 reads 60, -45 reads 55, -41
    // reads 59.
    hear(kAnn, -40);
    ASSERT_EQ(rows(), 1);
    const QStringList identifiers = {"SIGNAL_COLUMN_IDENTIFER", "NAME_COLUMN_IDENTIFIER", "CHARGE_COLUMN_IDENTIFIER"};
    // Column identifiers are compared exactly as the model exposes them, in display order.
    EXPECT_EQ(qobject_cast<DeviceTableModel*>(table()->model())->column_identifiers(), identifiers);
    EXPECT_EQ(cell(0, 0), "60");
    EXPECT_EQ(cell(0, 1), "Ann");
    EXPECT_EQ(cell(0, 2), "80%");
    EXPECT_EQ(window().tableView_objectValueForTableColumn_row("SIGNAL_COLUMN_IDENTIFER", 0), QVariant(60));
    // An unknown column or a row past the end gives an invalid QVariant instead of failing.
    EXPECT_FALSE(window().tableView_objectValueForTableColumn_row("OTHER", 0).isValid());
    EXPECT_FALSE(window().tableView_objectValueForTableColumn_row("NAME_COLUMN_IDENTIFIER", 1).isValid());
    EXPECT_EQ(window().status_label()->text(), "Scanning for devices...");
    EXPECT_TRUE(window().scan_indicator()->busy());
    window().load_main_window();
    MainWindowController::show_current_window();
    world->phone(kAnnAgain, "Carol", "uid-carol", "55");
    // A second phone arriving after the window is shown grows the list to two rows.
    hear(kAnnAgain, -62);
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(testing_support::save_screenshot(main_window(), "main_window_list"));
}

// A report of one phone updates that phone's cells only, where their text
// changed; a new charge shows with the phone's next report.
TEST_F(MainWindowControllerTest, AReportUpdatesOnlyTheCellsOfItsPhoneThatChanged) {
    make_window();
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    phone_in_range(kBob, "Bob", "uid-bob", "70");
    ASSERT_EQ(rows(), 2);
    // Both charges were read after the last reload: the next reports show them.
    hear(kAnn);
    hear(kBob);
    EXPECT_EQ(cell(1, 2), "70%");
    // From here on a reset would mean the whole table was reloaded; only per-row dataChanged is
    // expected.
    QSignalSpy resets(table()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(table()->model(), &QAbstractItemModel::dataChanged);
    hear(kBob, -45);
    ASSERT_EQ(changed.count(), 1);
    // The changed range starts at row 1, column 0, the second phone's signal cell.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>(), table()->model()->index(1, 0));
    EXPECT_EQ(cell(1, 0), "55");
    // The same rssi again leaves the cell's text unchanged, so no dataChanged is emitted.
    hear(kBob, -45);
    EXPECT_EQ(changed.count(), 1) << "the same signal again changes no cell";

    world->set_battery(kAnn, "42");
    advance(1);
    // The new charge is in the record after a second, but the cell keeps its old text until the
    // phone is heard again.
    EXPECT_EQ(record(kAnn)->charge(), 42);
    EXPECT_EQ(cell(0, 2), "80%");
    hear(kAnn);
    EXPECT_EQ(cell(0, 2), "42%");
    EXPECT_EQ(changed.count(), 2) << "her signal stayed; her charge changed";
    EXPECT_EQ(resets.count(), 0);
}

// The row the user selected stays selected while the phones report and
// other devices come into range: only a list whose rows change is reloaded.
TEST_F(MainWindowControllerTest, TheSelectedRowStaysSelectedWhileTheListKeepsItsRows) {
    make_window();
    window().load_main_window();
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    phone_in_range(kBob, "Bob", "uid-bob", "70");
    table()->selectRow(1);
    ASSERT_EQ(table()->selectionModel()->selectedRows().size(), 1);
    hear(kAnn, -45);
    // Reports from listed phones and a device that is never listed keep the row count, so nothing
    // reloads and the selection survives.
    hear(kBob, -44);
    world->device(kAnnAgain, std::string("Speaker"));
    hear(kAnnAgain);
    ASSERT_EQ(table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(table()->selectionModel()->selectedRows().at(0).row(), 1);
    EXPECT_EQ(cell(1, 1), "Bob");
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Qt drops an event filter when its object is destroyed, so a stack instance is enough for one
    // test.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false lets every event, paints included, still reach the widget.
        return false;
    }
};

}  // namespace

TEST_F(MainWindowControllerTest, ReportsPaintTheTableOnlyWhileTheWindowIsShown) {
    make_window();
    window().load_main_window();
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    PaintCounter counter(table()->viewport());
    hear(kAnn, -41);
    // Paint events arrive only when the event loop runs, so each check processes events first.
    QCoreApplication::processEvents();
    // The window was never shown, so the table is not painted even though its cell text changed.
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(cell(0, 0), "59");

    MainWindowController::show_current_window();
    QCoreApplication::processEvents();
    ASSERT_GT(counter.paints, 0) << "a shown window paints its table";
    counter.paints = 0;
    hear(kAnn, -42);
    QCoreApplication::processEvents();
    EXPECT_GT(counter.paints, 0);

    // Closed, the window is hidden again and reports stop reaching the screen.
    main_window()->close();
    counter.paints = 0;
    hear(kAnn, -43);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
}

TEST_F(MainWindowControllerTest, APhoneIsLinkedFromAnEmptyListAsItFills) {
    make_window();
    window().load_main_window();
    MainWindowController::show_current_window();
    store_password(kPassword);
    EXPECT_EQ(rows(), 0);
    // A double click at (20, 20) on an empty table hits no row and opens nothing.
    QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(tab(), nullptr);
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    ASSERT_EQ(rows(), 1);
    testing_support::CapturedStdout out;
    double_click_row(0);
    // Exactly one line is printed: the device tab being selected.
    EXPECT_EQ(out.text(), "select device tab\n");
    ASSERT_NE(tab(), nullptr);
    EXPECT_EQ(tab()->device(), record(kAnn));
    EXPECT_EQ(current_tab(), MainWindowController::DEVICE_TAB_IDENTIFIER);
    EXPECT_EQ(main_window()->windowTitle(), "Tarnwick setup for Ann");
    // The registered size, widened where the tab's content needs more.
    QWidget* page = window().tabs()->tabViewItemWithIdentifier(MainWindowController::DEVICE_TAB_IDENTIFIER);
    EXPECT_EQ(main_window()->size(), QSize(442, 160).expandedTo(page->minimumSizeHint()));
    EXPECT_EQ(window().tabs()->currentWidget()->findChild<QWidget*>("Device"), tab()->view());
    // Linking posts only pair; work has not started.
    EXPECT_THAT(take_posted(), ElementsAre("pair"));
    ASSERT_TRUE(linked());
    EXPECT_EQ(IOSDevice::linked_device()->unique_id(), "uid-ann");
    EXPECT_TRUE(record(kAnn)->authorized());
    EXPECT_TRUE(testing_support::save_screenshot(main_window(), "main_window_device_tab"));
}

struct PasswordCase {
    const char* what;
    // Absent means no keychain item at all; present means an item exists, even with the empty
    // text.
    std::optional<std::string> stored;
};

// gtest uses this to name each parameter in test output instead of dumping its bytes.
void PrintTo(const PasswordCase& c, std::ostream* os) {
    *os << c.what;
}

class PasswordFirstTest : public MainWindowControllerTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordFirstTest, ThePasswordSheetComesFirstAndItsSuccessGoesOnToLink) {
    make_window();
    MainWindowController::show_current_window();
    // Written straight into the simulated keychain so each case controls exactly what is stored,
    // the empty text included.
    if (GetParam().stored) system->keychain().store_item("com.velmora.Tarnwick", "", *GetParam().stored);
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    double_click_row(0);
    // A stored password is checked first; a wrong one is refused late.
    advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay);
    EXPECT_EQ(tab(), nullptr);
    // Whatever was stored, the shared password window is the sheet that comes up.
    ASSERT_EQ(sheet(), PasswordController::shared().window());
    answer_password_sheet(kPassword);
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_NE(tab(), nullptr);
    EXPECT_EQ(current_tab(), MainWindowController::DEVICE_TAB_IDENTIFIER);
    // A password accepted on the sheet replaces what was stored in the keychain.
    EXPECT_EQ(TWSystemTools::passwordFromKeychain(), std::optional<std::string>(kPassword));
}

TEST_P(PasswordFirstTest, CancellingThePasswordSheetEndsTheLinking) {
    make_window();
    if (GetParam().stored) system->keychain().store_item("com.velmora.Tarnwick", "", *GetParam().stored);
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    double_click_row(0);
    advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay);
    ASSERT_EQ(sheet(), PasswordController::shared().window());
    // Cancel is found by object name; it must close the sheet, link nothing and post nothing.
    click(PasswordController::shared().window()->findChild<QPushButton*>("cancel_button"));
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(tab(), nullptr);
    EXPECT_FALSE(linked());
    EXPECT_THAT(take_posted(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stored, PasswordFirstTest,
                         ::testing::Values(PasswordCase{"none stored", std::nullopt},
                                           PasswordCase{"the empty text", std::string()},
                                           PasswordCase{"a wrong one", std::string("wrong horse")}));

struct ChargeCase {
    const char* charge;
    // asks tells whether a low-charge alert comes up; links_at_once whether the tab opens straight
    // from the double click.
    bool asks;
    bool links_at_once;
};

void PrintTo(const ChargeCase& c, std::ostream* os) {
    *os << "charge " << c.charge;
}

class LowChargeTest : public MainWindowControllerTest, public ::testing::WithParamInterface<ChargeCase> {
protected:
    void double_click_with_charge() {
        store_password(kPassword);
        auto ann = phone_in_range(kAnn, "Ann", "uid-ann", "80");
        // A charge not read yet is what the central starts with.
        ann->set_charge(std::string(GetParam().charge) == "-1" ? -1 : std::stoi(GetParam().charge));
        double_click_row(0);
    }
};

TEST_P(LowChargeTest, TheChargeDecidesWhetherToAskAndConfirmingLinks) {
    make_window();
    MainWindowController::show_current_window();
    double_click_with_charge();
    // 9 and 0 ask, 10 links at once, so 10 is the lowest charge that is not low; -1, a charge not
    // read yet, neither asks nor links.
    EXPECT_EQ(alert() != nullptr, GetParam().asks);
    EXPECT_EQ(tab() != nullptr, GetParam().links_at_once);
    if (!GetParam().asks) return;
    EXPECT_EQ(alert()->text(), "Low battery level on Ann");
    EXPECT_EQ(alert()->informativeText(),
              "Please note that Tarnwick works best if your iOS device has at least 10% of charge.");
    EXPECT_EQ(alert()->icon(), QMessageBox::Critical);
    // Two buttons, OK and Cancel, pressed by their titles in these tests.
    ASSERT_EQ(alert()->buttons().size(), 2);
    if (std::string(GetParam().charge) == "9") {
        EXPECT_TRUE(testing_support::save_screenshot(alert(), "sheet_low_charge"));
    }
    // Confirming links the phone despite its low charge.
    press_alert_button("OK");
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_NE(tab(), nullptr);
    EXPECT_EQ(tab()->device(), record(kAnn));
}

// Runs only the charges that ask, since pressing Cancel needs an alert up.
class LowChargeCancelTest : public LowChargeTest {};

TEST_P(LowChargeCancelTest, CancelOnTheLowChargeSheetChangesNothing) {
    make_window();
    double_click_with_charge();
    press_alert_button("Cancel");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(tab(), nullptr);
    EXPECT_FALSE(linked());
}

INSTANTIATE_TEST_SUITE_P(Charges, LowChargeTest,
                         ::testing::Values(ChargeCase{"9", true, false}, ChargeCase{"0", true, false},
                                           ChargeCase{"10", false, true}, ChargeCase{"-1", false, false}));
INSTANTIATE_TEST_SUITE_P(Charges, LowChargeCancelTest,
                         ::testing::Values(ChargeCase{"9", true, false}, ChargeCase{"0", true, false}));

TEST_F(MainWindowControllerTest, APhoneWhoseChargeIsReadLaterLinksWithTheSameDoubleClick) {
    make_window();
    store_password(kPassword);
    auto ann = phone_in_range(kAnn, "Ann", "uid-ann", "80");
    // -1 is the unread charge, so the first double click does nothing.
    ann->set_charge(-1);
    double_click_row(0);
    EXPECT_EQ(tab(), nullptr);
    // Once the charge is read, another double click links with no extra step.
    ann->set_charge(50);
    double_click_row(0);
    EXPECT_NE(tab(), nullptr);
}

// A phone that cannot be linked yet asks for no password: the user would
// type it only to see nothing happen.
TEST_F(MainWindowControllerTest, APhoneWhoseChargeIsNotReadYetAsksForNoPassword) {
    make_window();
    auto ann = phone_in_range(kAnn, "Ann", "uid-ann", "80");
    ann->set_charge(-1);
    double_click_row(0);
    // No password sheet for a phone whose charge is unread.
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(tab(), nullptr);
    ann->set_charge(50);
    double_click_row(0);
    ASSERT_EQ(sheet(), PasswordController::shared().window());
    answer_password_sheet(kPassword);
    ASSERT_NE(tab(), nullptr);
    EXPECT_EQ(tab()->device(), ann);
}

// A stored password that is no longer the login password takes the system
// seconds to refuse: the window goes on meanwhile, a second double click
// starts nothing, and the sheet then links the phone clicked first.
TEST_F(MainWindowControllerTest, TheStoredPasswordIsCheckedWithoutHoldingTheWindow) {
    make_window();
    MainWindowController::show_current_window();
    store_password("old horse");
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    phone_in_range(kBob, "Bob", "uid-bob", "80");
    ASSERT_EQ(rows(), 2);
    double_click_row(0);
    // The wrong stored password is still being checked, so no sheet is up yet.
    EXPECT_EQ(sheet(), nullptr);
    // A second double click during the check starts nothing new.
    double_click_row(1);
    hear(kBob, -40);
    // The table keeps updating while the check runs.
    EXPECT_EQ(cell(1, 0), "60");
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(tab(), nullptr);
    advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay);
    ASSERT_EQ(sheet(), PasswordController::shared().window());
    answer_password_sheet(kPassword);
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_NE(tab(), nullptr);
    // The sheet links the phone clicked first, not the one clicked later.
    EXPECT_EQ(tab()->device(), record(kAnn));
    EXPECT_EQ(TWSystemTools::passwordFromKeychain(), std::optional<std::string>(kPassword));
}

TEST_F(MainWindowControllerTest, AListEmptiedUnderTheSheetLinksNoOtherPhone) {
    make_window();
    store_password(kPassword);
    // Charge 5 raises the low-charge alert.
    auto ann = phone_in_range(kAnn, "Ann", "uid-ann", "5");
    double_click_row(0);
    ASSERT_NE(alert(), nullptr);
    // The list is emptied under the alert, then a different phone fills the same row and is
    // selected.
    Bluetooth::clear_devices();
    phone_in_range(kBob, "Bob", "uid-bob", "90");
    ASSERT_EQ(rows(), 1);
    table()->selectRow(0);
    // OK must not link the newly listed phone, since the alert was for one no longer listed.
    press_alert_button("OK");
    EXPECT_EQ(tab(), nullptr);
    EXPECT_FALSE(linked());
}

}  // namespace
}  // namespace gui_test
