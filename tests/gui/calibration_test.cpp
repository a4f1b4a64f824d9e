/*
 * Checks auto-calibration on the configuration panel, driven through the fixture's calibrate
 * toggle and the panel's live-value hooks. Each press of the toggle starts or stops a run. While a
 * run lasts, every live signal lowers the stored threshold to the weakest signal less 2, and every
 * live silence raises the maximum timeout to the longest silence plus 2, both clamped to 5..99.
 * The parameterised cases trace sequences of live values. The fixed tests cover the guide sheet,
 * locked controls, stopping, restarting and a guide the user no longer wants.
 */
#include <QApplication>

#include "gui/sheet.h"
#include "tests/gui/configuration_fixture.h"

namespace {

// Value fields that become read-only with blue text while a run lasts, and go back to editable
// with the style's own text colour once it stops.
const char* const kValueFields[] = {"signal_lock_field", "signal_unlock_field", "max_timeout_field"};
// Controls disabled for the length of a run and enabled again when it stops.
const char* const kLockedControls[] = {"signal_lock_stepper",       "signal_unlock_stepper",
                                       "max_timeout_stepper",       "lock_on_signal_checkbox",
                                       "unlock_on_signal_checkbox", "lock_on_timeout_checkbox"};

// One live value passed in while calibration runs, and the setting it leaves.
struct LiveStep {
    // A signal step goes through _update_signal and checks the threshold; a timeout step goes
    // through _update_timeout and checks the maximum timeout.
    enum Kind { signal, timeout } kind;
    std::int64_t live;
    std::int64_t stored;
};

struct CalibrationCase {
    const char* name;
    std::vector<LiveStep> steps;
};

void PrintTo(const CalibrationCase& c, std::ostream* os) {
    *os << c.name;
}

class CalibrationRunTest : public ConfigurationTest, public ::testing::WithParamInterface<CalibrationCase> {};

// The threshold follows the weakest signal less 2 and the maximum timeout the
// longest silence plus 2, clamped, stored and shown at every live value.
TEST_P(CalibrationRunTest, EveryLiveValueStoresTheCalibratedSetting) {
    load();
    press_calibrate();
    // Only one press has happened, so the run must be on before any live value is passed in.
    ASSERT_TRUE(panel->calibrate());
    int step = 0;
    for (const LiveStep& s : GetParam().steps) {
        SCOPED_TRACE("step " + std::to_string(++step));
        if (s.kind == LiveStep::signal) {
            panel->_update_signal(s.live);
            EXPECT_EQ(Configuration::threshold(), s.stored);
            EXPECT_EQ(field("signal_lock_field")->text(), QString::number(s.stored));
            // The unlock stepper shows the same threshold that the lock field does.
            EXPECT_EQ(stepper("signal_unlock_stepper")->value(), s.stored);
        } else {
            panel->_update_timeout(s.live);
            EXPECT_EQ(Configuration::max_timeout(), s.stored);
            EXPECT_EQ(field("max_timeout_field")->text(), QString::number(s.stored));
        }
    }
}

// Worked traces: signals 60 then 45 give 58 and 43, and a later 70 leaves 43 because 45 stays the
// weakest. Silences 0 then 10 give 5 (0+2 clamped) and 12, and a later 4 leaves 12. A silence of
// 150 gives 152, clamped to 99. A signal of 3 gives 1, clamped to 5.
INSTANTIATE_TEST_SUITE_P(
    Runs, CalibrationRunTest,
    ::testing::Values(
        CalibrationCase{"signals",
                        {{LiveStep::signal, 60, 58}, {LiveStep::signal, 45, 43}, {LiveStep::signal, 70, 43}}},
        CalibrationCase{"timeouts",
                        {{LiveStep::timeout, 0, 5}, {LiveStep::timeout, 10, 12}, {LiveStep::timeout, 4, 12}}},
        CalibrationCase{"long silence", {{LiveStep::timeout, 150, 99}}},
        CalibrationCase{"weak signal", {{LiveStep::signal, 3, 5}, {LiveStep::signal, 80, 5}}},
        CalibrationCase{"mixed", {{LiveStep::signal, 50, 48}, {LiveStep::timeout, 6, 8}, {LiveStep::signal, 49, 47}}}));

}  // namespace

namespace {

using CalibrationTest = ConfigurationTest;

TEST_F(CalibrationTest, StartingShowsTheGuideLocksTheValueControlsAndChangesNoValue) {
    load();
    press_calibrate();
    ASSERT_NE(panel->c(), nullptr);
    EXPECT_EQ(Sheet::attached(&window), panel->c()->window());
    EXPECT_EQ(panel->c()->window()->windowTitle(), QString("Auto-calibration guide"));
    EXPECT_TRUE(panel->c()->show_again());
    for (const char* name : kLockedControls)
        EXPECT_FALSE(panel->panel_view()->findChild<QWidget*>(name)->isEnabled()) << name;
    for (const char* name : kValueFields) {
        EXPECT_TRUE(field(name)->isReadOnly()) << name;
        EXPECT_TRUE(looks_as_it_behaves(name));
        EXPECT_EQ(field(name)->palette().color(QPalette::Text), QColor(Qt::blue)) << name;
    }
    EXPECT_EQ(Configuration::threshold(), 25);
    EXPECT_EQ(Configuration::max_timeout(), 15);
    // The run's trackers start at 100 for the weakest signal and 0 for the longest silence, so the
    // first live value replaces each one. Until then the stored settings keep their defaults of 25
    // and 15.
    EXPECT_EQ(panel->min_signal(), 100);
    EXPECT_EQ(panel->max_timeout(), 0);
}

TEST_F(CalibrationTest, StoppingKeepsTheValuesFoundAndUnlocksTheControls) {
    load();
    press_calibrate();
    panel->c()->got_it(nullptr);
    panel->_update_signal(40);
    panel->_update_timeout(20);
    // The second press stops the run and keeps what it found: 40-2 gives 38 and 20+2 gives 22.
    press_calibrate();
    EXPECT_FALSE(panel->calibrate());
    EXPECT_EQ(Configuration::threshold(), 38);
    EXPECT_EQ(Configuration::max_timeout(), 22);
    EXPECT_EQ(field("signal_unlock_field")->text(), QString("38"));
    for (const char* name : kLockedControls)
        EXPECT_TRUE(panel->panel_view()->findChild<QWidget*>(name)->isEnabled()) << name;
    for (const char* name : kValueFields) {
        EXPECT_FALSE(field(name)->isReadOnly()) << name;
        EXPECT_TRUE(looks_as_it_behaves(name));
        EXPECT_EQ(field(name)->palette().color(QPalette::Text),
                  QApplication::palette(field(name)).color(QPalette::Text))
            << name;
    }
    // Live values after the stop change nothing.
    panel->_update_signal(10);
    // A 10 would give 8 during a run; after the stop the threshold stays 38.
    EXPECT_EQ(Configuration::threshold(), 38);
}

TEST_F(CalibrationTest, ARestartForgetsThePreviousRun) {
    load();
    press_calibrate();
    panel->_update_signal(30);
    // Stopping and starting again resets the weakest signal to 100. So 60 gives 58 here, instead
    // of the 28 left by the first run's 30.
    press_calibrate();
    press_calibrate();
    panel->_update_signal(60);
    EXPECT_EQ(Configuration::threshold(), 58);
}

TEST_F(CalibrationTest, TheGuideNotWantedAgainIsNotShown) {
    // With this preference set, calibration still starts, but no guide sheet is attached to the
    // window.
    platform::Preferences::write("information-window-calibration", true);
    load();
    press_calibrate();
    EXPECT_TRUE(panel->calibrate());
    EXPECT_EQ(Sheet::attached(&window), nullptr);
}

}  // namespace
