/*
 * Runs one table of situations through the same check. A row's before step builds the situation,
 * the test records which tab buttons were enabled, and then the row's step runs. Each button is
 * compared with the row's expectation, falling back to its recorded state where the row leaves it
 * empty. The row's Panel value then picks a check of the shared settings panel, from its
 * visibility and editability to whether calibration runs.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <functional>
#include <optional>
#include <ostream>

#include "gui/device_controller.h"
#include "tests/gui/main_window_fixture.h"

namespace gui_test {
namespace {

// What the panel check tests: hidden and shown look at visibility to the tab, read_only and
// editable at the field and stepper, and calibrating and not_calibrating only at the calibration
// flag.
enum class Panel { hidden, shown, read_only, editable, calibrating, not_calibrating };

// One row of "what the user can press" after a step: each button enabled or
// not, none where the step leaves it as it was.
struct Row {
    const char* situation;
    // The elaborated class specifier declares DeviceControlsTest in this namespace, so the lambdas
    // can take it before its definition below.
    std::function<void(class DeviceControlsTest&)> before;
    std::function<void(class DeviceControlsTest&)> step;
    std::optional<bool> lock_unlock, help, unlink, calibrate;
    Panel panel;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.situation;
}

class DeviceControlsTest : public MainWindowTest, public ::testing::WithParamInterface<Row> {
public:
    void start_seeking(bool autolaunched = false) {
        store_linked(kAnn, "Ann", "uid-ann");
        if (autolaunched) LaunchArguments::set_arguments(std::vector<std::string>{"/usr/bin/tarnwick", "autolaunch"});
        testing_support::CapturedStdout quiet;
        window().load_linked_device();
    }
    void ann_found() { phone_in_range(kAnn, "Ann", "uid-ann", "80"); }
    void link_ann() {
        store_password(kPassword);
        ann_found();
        testing_support::CapturedStdout quiet;
        double_click_row(0);
    }
    void press(QAbstractButton* button) { click(button); }
    QWidget* panel() { return ConfigurationController::view(); }
    // True only when the field is read-only and the stepper is disabled, so the shown and editable
    // cases, which expect false, pass when either control is usable.
    bool panel_read_only() {
        return panel()->findChild<QLineEdit*>("signal_lock_field")->isReadOnly() &&
               !panel()->findChild<QWidget*>("signal_lock_stepper")->isEnabled();
    }
};

TEST_P(DeviceControlsTest, ButtonsAndPanelFollowTheSituation) {
    make_window();
    const Row& row = GetParam();
    row.before(*this);
    // The tab of the situation: the one there before the step (Cancel
    // leaves it, unlinked), else the one the step made.
    QPointer<DeviceController> controller = DeviceController::current();
    // Defaults used when no tab exists before the step, as in the first row.
    bool was[4] = {true, true, true, true};
    if (controller) {
        was[0] = controller->lock_unlock_button()->isEnabled();
        was[1] = controller->help_button()->isEnabled();
        was[2] = controller->unlink_button()->isEnabled();
        was[3] = controller->calibrate_button()->isEnabled();
    }
    row.step(*this);
    if (!controller) controller = DeviceController::current();
    ASSERT_NE(controller, nullptr);
    QAbstractButton* buttons[] = {controller->lock_unlock_button(), controller->help_button(),
                                  controller->unlink_button(), controller->calibrate_button()};
    const std::optional<bool> expected[] = {row.lock_unlock, row.help, row.unlink, row.calibrate};
    const char* names[] = {"lock/unlock toggle", "help", "unlink", "calibration toggle"};
    // An empty expectation means unchanged: the row that switches locking on expects the toggle as
    // it was before the press, enabled after linking.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buttons[i]->isEnabled(), expected[i].value_or(was[i])) << names[i];
    switch (row.panel) {
        case Panel::hidden:
            EXPECT_FALSE(panel()->isVisibleTo(controller->view()));
            break;
        case Panel::shown:
            EXPECT_TRUE(panel()->isVisibleTo(controller->view()));
            EXPECT_FALSE(panel_read_only());
            break;
        case Panel::read_only:
            EXPECT_TRUE(panel()->isVisibleTo(controller->view()));
            EXPECT_TRUE(panel_read_only());
            break;
        case Panel::editable:
            EXPECT_FALSE(panel_read_only());
            break;
        case Panel::calibrating:
            EXPECT_TRUE(ConfigurationController::shared().calibrate());
            break;
        case Panel::not_calibrating:
            EXPECT_FALSE(ConfigurationController::shared().calibrate());
            break;
    }
}

using T = DeviceControlsTest;
// Used as the before step for the row whose step itself starts the search.
const auto nothing = [](T&) {};

INSTANTIATE_TEST_SUITE_P(
    Situations, DeviceControlsTest,
    ::testing::Values(Row{"stored phone sought", nothing, [](T& t) { t.start_seeking(); }, false, false, false, false,
                          Panel::hidden},
                      Row{"search ended by the phone found, off", [](T& t) { t.start_seeking(); },
                          [](T& t) { t.ann_found(); }, true, true, true, true, Panel::shown},
                      Row{"search ended by Cancel", [](T& t) { t.start_seeking(); },
                          [](T& t) {
                              // The tab stays until the next turn of the event loop.
                              t.press(
                                  DeviceController::current()->working_controller()->view()->findChild<QPushButton*>(
                                      "cancel_button"));
                              // Cancel clears the current tab at once, so the check goes to the
                              // tab captured before the step.
                              EXPECT_EQ(DeviceController::current(), nullptr);
                          },
                          true, true, true, true, Panel::shown},
                      Row{"search ended by the phone found, switched on while attaching",
                          [](T& t) {
                              // With the setting on and an autolaunch, finding Ann switches
                              // locking on: only the toggle stays enabled and the panel is
                              // read-only.
                              Configuration::set_tarnwick_enabled(true);
                              t.start_seeking(true);
                          },
                          [](T& t) { t.ann_found(); }, true, false, false, false, Panel::read_only},
                      Row{"locking and unlocking switched on", [](T& t) { t.link_ann(); },
                          [](T& t) { t.press(DeviceController::current()->lock_unlock_button()); }, std::nullopt, false,
                          false, false, Panel::read_only},
                      Row{"locking and unlocking switched off",
                          [](T& t) {
                              // Linking and switching on come first so that the step switches off.
                              t.link_ann();
                              t.press(DeviceController::current()->lock_unlock_button());
                          },
                          [](T& t) { t.press(DeviceController::current()->lock_unlock_button()); }, std::nullopt, true,
                          true, true, Panel::editable},
                      Row{"calibration switched on", [](T& t) { t.link_ann(); },
                          [](T& t) { t.press(DeviceController::current()->calibrate_button()); }, false, false, false,
                          std::nullopt, Panel::calibrating},
                      Row{"calibration switched off",
                          [](T& t) {
                              // Calibration is switched on in the before step so the step's press
                              // ends it; the row gives no expectation for the calibrate toggle,
                              // the button being pressed.
                              t.link_ann();
                              t.press(DeviceController::current()->calibrate_button());
                          },
                          [](T& t) { t.press(DeviceController::current()->calibrate_button()); }, true, true, true,
                          std::nullopt, Panel::not_calibrating}));

}  // namespace
}  // namespace gui_test
