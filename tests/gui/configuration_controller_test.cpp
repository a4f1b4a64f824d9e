/*
 * Checks the configuration panel against the stored settings, through its text fields, spin-box
 * steppers and rule check boxes. Typed, stepped and stored values all end as whole numbers in
 * 5..99, and the settings keep the clamped value. The two signal rows share one threshold, so a
 * change in either row shows in both. Other tests cover live readouts, change notifications with
 * old and new values, the read-only mode used while locking is on, hiding, accessible names, tab
 * order, and the shared controller behind the static calls. Each test loads a fresh panel over
 * default settings.
 */
#include <QApplication>

#include "gui/sheet.h"
#include "tests/gui/configuration_fixture.h"
#include "tests/gui/widget_checks.h"
#include "tests/support/screenshot.h"

namespace {

struct TypedCase {
    const char* field;
    const char* typed;
    int expected;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.field << " <- \"" << c.typed << '"';
}

class TypedValueTest : public ConfigurationTest, public ::testing::WithParamInterface<TypedCase> {};

// What is typed is cut to a whole number, brought into 5..99, stored, and
// shown by every control that shows the same value.
TEST_P(TypedValueTest, TypedValuesAreClampedStoredAndShownEverywhere) {
    const TypedCase& c = GetParam();
    load();
    type_into(c.field, c.typed);
    QString text = QString::number(c.expected);
    // Changing one setting must leave the other at its default: 25 for the threshold, 15 for the
    // maximum timeout.
    if (std::string(c.field) == "max_timeout_field") {
        EXPECT_EQ(Configuration::max_timeout(), c.expected);
        EXPECT_EQ(panel->max_timeout_value(), c.expected);
        EXPECT_EQ(field("max_timeout_field")->text(), text);
        EXPECT_EQ(stepper("max_timeout_stepper")->value(), c.expected);
        EXPECT_EQ(Configuration::threshold(), 25);
    } else {
        EXPECT_EQ(Configuration::threshold(), c.expected);
        EXPECT_EQ(panel->threshold_value(), c.expected);
        EXPECT_EQ(field("signal_lock_field")->text(), text);
        EXPECT_EQ(field("signal_unlock_field")->text(), text);
        EXPECT_EQ(stepper("signal_lock_stepper")->value(), c.expected);
        EXPECT_EQ(stepper("signal_unlock_stepper")->value(), c.expected);
        EXPECT_EQ(Configuration::max_timeout(), 15);
    }
}

// Worked cases: 3 rises to 5, and 150 falls to 99. "12.7" is cut to 12, not rounded to 13. Text
// that is not a number ends at the floor of 5. A value typed in the unlock field must also show in
// the lock field and both steppers.
INSTANTIATE_TEST_SUITE_P(
    Fields, TypedValueTest,
    ::testing::Values(TypedCase{"signal_lock_field", "3", 5}, TypedCase{"signal_lock_field", "150", 99},
                      TypedCase{"signal_lock_field", "42", 42}, TypedCase{"signal_unlock_field", "150", 99},
                      TypedCase{"signal_unlock_field", "12.7", 12}, TypedCase{"signal_unlock_field", "none", 5},
                      TypedCase{"max_timeout_field", "3", 5}, TypedCase{"max_timeout_field", "150", 99},
                      TypedCase{"max_timeout_field", "30", 30}));

struct StepCase {
    const char* stepper;
    int start;
    Qt::Key key;
    int expected;
};

void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.stepper << " from " << c.start;
}

class StepperTest : public ConfigurationTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepperTest, SteppingChangesTheValueWithinItsRange) {
    const StepCase& c = GetParam();
    bool timeout = std::string(c.stepper) == "max_timeout_stepper";
    // The start value is stored before load, so the stepper begins from it.
    timeout ? Configuration::set_max_timeout(c.start) : Configuration::set_threshold(c.start);
    load();
    QSpinBox* arrows = stepper(c.stepper);
    arrows->setFocus();
    QTest::keyClick(arrows, c.key);
    EXPECT_EQ(timeout ? Configuration::max_timeout() : Configuration::threshold(), c.expected);
    // Both signal steppers drive the one threshold. So the unlock field is checked even when the
    // lock stepper was pressed.
    const char* shown_in = timeout ? "max_timeout_field" : "signal_unlock_field";
    EXPECT_EQ(field(shown_in)->text(), QString::number(c.expected));
}

// Worked cases: 25 up gives 26 and 25 down gives 24. 99 up stays 99 and 5 down stays 5, because
// stepping stops at the range's ends.
INSTANTIATE_TEST_SUITE_P(Steppers, StepperTest,
                         ::testing::Values(StepCase{"signal_lock_stepper", 25, Qt::Key_Up, 26},
                                           StepCase{"signal_unlock_stepper", 25, Qt::Key_Down, 24},
                                           StepCase{"signal_lock_stepper", 99, Qt::Key_Up, 99},
                                           StepCase{"max_timeout_stepper", 15, Qt::Key_Up, 16},
                                           StepCase{"max_timeout_stepper", 5, Qt::Key_Down, 5}));

struct StoredCase {
    std::int64_t threshold;
    std::int64_t max_timeout;
    int shown_threshold;
    int shown_max_timeout;
};

void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << c.threshold << "/" << c.max_timeout;
}

class StoredValueTest : public ConfigurationTest, public ::testing::WithParamInterface<StoredCase> {};

// Stored values outside 5..99 are brought into range at load and written back.
TEST_P(StoredValueTest, LoadingBringsStoredValuesIntoRange) {
    const StoredCase& c = GetParam();
    Configuration::set_threshold(c.threshold);
    Configuration::set_max_timeout(c.max_timeout);
    load();
    EXPECT_EQ(field("signal_lock_field")->text(), QString::number(c.shown_threshold));
    EXPECT_EQ(field("max_timeout_field")->text(), QString::number(c.shown_max_timeout));
    EXPECT_EQ(Configuration::threshold(), c.shown_threshold);
    EXPECT_EQ(Configuration::max_timeout(), c.shown_max_timeout);
}

// Worked cases: 120 becomes 99, 3 becomes 5, 150 becomes 99, and -40 and 0 both become 5. Loading
// writes these clamped values back to the settings, so the getters read them afterwards.
INSTANTIATE_TEST_SUITE_P(Stored, StoredValueTest,
                         ::testing::Values(StoredCase{120, 15, 99, 15}, StoredCase{3, 150, 5, 99},
                                           StoredCase{25, 15, 25, 15}, StoredCase{-40, 0, 5, 5}));

struct RuleCase {
    const char* box;
    // Getter and setter for the setting behind the box named in box.
    bool (*stored)();
    void (*store)(std::optional<bool>);
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.box;
}

class RuleTest : public ConfigurationTest, public ::testing::WithParamInterface<RuleCase> {};

// Each rule's box follows the stored setting at load, and each click stores it.
TEST_P(RuleTest, EachRuleFollowsItsSettingAndAClickStoresIt) {
    const RuleCase& c = GetParam();
    // Both starting states are tried. Two clicks must bring the setting back to where it began, so
    // a click toggles the setting rather than forcing one value.
    for (bool initial : {true, false}) {
        c.store(initial);
        load();
        QCheckBox* rule = box(c.box);
        EXPECT_EQ(rule->isChecked(), initial);
        EXPECT_EQ(c.stored(), initial);
        gui_test::click_check_box(rule);
        EXPECT_EQ(c.stored(), !initial);
        EXPECT_EQ(rule->isChecked(), !initial);
        gui_test::click_check_box(rule);
        EXPECT_EQ(c.stored(), initial);
    }
}

// One case for each of the three rule boxes.
INSTANTIATE_TEST_SUITE_P(Rules, RuleTest,
                         ::testing::Values(RuleCase{"lock_on_signal_checkbox", &Configuration::lock_on_signal,
                                                    &Configuration::set_lock_on_signal},
                                           RuleCase{"unlock_on_signal_checkbox", &Configuration::unlock_on_signal,
                                                    &Configuration::set_unlock_on_signal},
                                           RuleCase{"lock_on_timeout_checkbox", &Configuration::lock_on_timeout,
                                                    &Configuration::set_lock_on_timeout}));

TEST_F(ConfigurationTest, LiveValuesShowBothSignalsAlikeAndTheSilenceUpTo99) {
    load();
    panel->_update_signal(47);
    EXPECT_EQ(shown("current_signal_field_1"), QString("47"));
    EXPECT_EQ(shown("current_signal_field_2"), QString("47"));
    panel->_update_timeout(150);
    EXPECT_EQ(shown("current_timeout_field"), QString("99"));
    // The readout is capped at 99, while timeout() keeps the raw 150.
    EXPECT_EQ(panel->timeout(), 150);
    panel->_update_timeout(7);
    EXPECT_EQ(shown("current_timeout_field"), QString("7"));
    // Without calibration live values change no setting.
    EXPECT_EQ(Configuration::threshold(), 25);
    EXPECT_EQ(Configuration::max_timeout(), 15);
}

TEST_F(ConfigurationTest, ValueChangesAreAnnouncedWithOldAndNewValues) {
    load();
    platform::KeyValueObserver observer;
    std::vector<std::pair<platform::Value, platform::Value>> changes;
    observer.observe(panel->observable(), "threshold_value", [&](const platform::KeyValueChange& change) {
        changes.emplace_back(change.old_value, change.new_value);
    });
    type_into("signal_unlock_field", "140");
    // Typing "140" and Return must give exactly one change. It runs from the default 25 to the
    // clamped 99, so the unclamped value never reaches the observer.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, platform::Value(25));
    EXPECT_EQ(changes[0].second, platform::Value(99));
}

TEST_F(ConfigurationTest, ReadOnlyWhileLockingIsOnAndHiddenOnRequest) {
    load();
    // Lock/unlock mode disables the steppers and boxes and makes the fields read-only. Unlike
    // calibration, the fields are not turned blue.
    panel->_set_controls_for_lock_unlock(true);
    for (const char* name : {"signal_lock_stepper", "signal_unlock_stepper", "max_timeout_stepper"})
        EXPECT_FALSE(stepper(name)->isEnabled()) << name;
    for (const char* name : {"lock_on_signal_checkbox", "unlock_on_signal_checkbox", "lock_on_timeout_checkbox"})
        EXPECT_FALSE(box(name)->isEnabled()) << name;
    for (const char* name : {"signal_lock_field", "signal_unlock_field", "max_timeout_field"}) {
        EXPECT_TRUE(field(name)->isReadOnly()) << name;
        EXPECT_TRUE(looks_as_it_behaves(name));
        EXPECT_NE(field(name)->palette().color(QPalette::Text), QColor(Qt::blue)) << name;
    }
    // Live readouts still update while the controls are read-only.
    panel->_update_signal(33);
    EXPECT_EQ(shown("current_signal_field_1"), QString("33"));
    EXPECT_TRUE(testing_support::save_screenshot(&window, "configuration_read_only"));
    panel->_set_controls_for_lock_unlock(false);
    EXPECT_TRUE(stepper("max_timeout_stepper")->isEnabled());
    for (const char* name : {"signal_lock_field", "signal_unlock_field", "max_timeout_field"}) {
        EXPECT_FALSE(field(name)->isReadOnly()) << name;
        EXPECT_TRUE(looks_as_it_behaves(name));
    }

    // Hiding and showing act on the panel's whole view.
    panel->_set_hidden(true);
    EXPECT_FALSE(panel->panel_view()->isVisible());
    panel->_set_hidden(false);
    EXPECT_TRUE(panel->panel_view()->isVisible());
}

TEST_F(ConfigurationTest, EveryControlIsNamedAndTabFollowsTheRows) {
    load();
    EXPECT_TRUE(gui_test::controls_without_accessible_name(panel->panel_view()).isEmpty())
        << gui_test::controls_without_accessible_name(panel->panel_view()).join(", ").toStdString();
    // Tab order runs row by row: rule box, its value field, then its stepper.
    EXPECT_EQ(gui_test::tab_order(panel->panel_view()),
              (QStringList{"lock_on_signal_checkbox", "signal_lock_field", "signal_lock_stepper",
                           "unlock_on_signal_checkbox", "signal_unlock_field", "signal_unlock_stepper",
                           "lock_on_timeout_checkbox", "max_timeout_field", "max_timeout_stepper"}));
    panel->_update_signal(41);
    panel->_update_timeout(3);
    EXPECT_TRUE(testing_support::save_screenshot(&window, "configuration"));
}

TEST_F(ConfigurationTest, TheSharedPanelIsOneForTheWholeRun) {
    // shared() returns one instance. The static setters act on the view that view() returns, so
    // both calls of view() give the same widget.
    EXPECT_EQ(&ConfigurationController::shared(), &ConfigurationController::shared());
    QWidget* view = ConfigurationController::view();
    EXPECT_EQ(ConfigurationController::view(), view);
    ConfigurationController::set_signal(52);
    EXPECT_EQ(view->findChild<QLabel*>("current_signal_field_2")->text(), QString("52"));
    ConfigurationController::set_timeout(12);
    EXPECT_EQ(view->findChild<QLabel*>("current_timeout_field")->text(), QString("12"));
    ConfigurationController::set_hidden(true);
    EXPECT_TRUE(view->isHidden());
    ConfigurationController::set_hidden(false);
    ConfigurationController::set_controls_for_lock_unlock(true);
    EXPECT_TRUE(view->findChild<QLineEdit*>("signal_lock_field")->isReadOnly());
    ConfigurationController::set_controls_for_lock_unlock(false);
    EXPECT_FALSE(view->findChild<QLineEdit*>("signal_lock_field")->isReadOnly());
}

}  // namespace
