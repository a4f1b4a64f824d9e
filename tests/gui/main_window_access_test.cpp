/*
 * Accessibility tests for the main window, a device tab's view and the working view. They check
 * that each control has an accessible name and that Tab walks the controls in layout order.
 * MainWindowTest's helpers make the window, store a password or a linked phone, and simulate
 * phones in range.
 */
#include <gtest/gtest.h>

#include "tests/gui/main_window_fixture.h"
#include "tests/gui/widget_checks.h"

namespace gui_test {
namespace {

class MainWindowAccessTest : public MainWindowTest {};

// A screen reader announces every control, and Tab walks them as they are laid out.
TEST_F(MainWindowAccessTest, EveryControlIsNamedAndTabFollowsTheLayout) {
    make_window();
    // The main window is loaded and shown before any check, because the checks run on the live
    // widgets.
    window().load_main_window();
    MainWindowController::show_current_window();
    EXPECT_EQ(controls_without_accessible_name(main_window()), QStringList());
    EXPECT_EQ(tab_order(main_window()), QStringList({"devices_table"}));

    // A stored password and a phone in range come first, so that double-clicking row 0 opens that
    // phone's tab.
    store_password(kPassword);
    phone_in_range(kAnn, "Ann", "uid-ann", "80");
    {
        // The scope limits stdout capture to the double click alone.
        testing_support::CapturedStdout quiet;
        double_click_row(0);
    }
    ASSERT_NE(tab(), nullptr);
    EXPECT_EQ(controls_without_accessible_name(tab()->view()), QStringList());
    QStringList order = tab_order(tab()->view());
    // The panel's own order is its test's business; the tab's buttons follow it.
    EXPECT_EQ(order.size(), 13) << order.join(",").toStdString();
    EXPECT_EQ(order.first(), "lock_on_signal_checkbox");
    EXPECT_EQ(order.mid(order.size() - 4),
              QStringList({"lock_unlock_button", "calibrate_button", "help_button", "unlink_button"}));
    EXPECT_TRUE(order.contains("lock_on_signal_checkbox"));
}

TEST_F(MainWindowAccessTest, TheWorkingViewIsNamedToo) {
    // The linked phone is stored before the window is made, so load_linked_device can open its
    // working view.
    store_linked(kAnn, "Ann", "uid-ann");
    make_window();
    {
        testing_support::CapturedStdout quiet;
        window().load_linked_device();
    }
    ASSERT_NE(tab()->working_controller(), nullptr);
    QWidget* working = tab()->working_controller()->view();
    EXPECT_EQ(controls_without_accessible_name(working), QStringList());
    EXPECT_EQ(tab_order(working), QStringList({"cancel_button"}));
}

}  // namespace
}  // namespace gui_test
