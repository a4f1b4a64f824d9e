/*
 * Tests the controller that shows a named guide as a sheet on a parent widget, with an optional
 * "don't show again" check box. When the box is offered, ticked and confirmed with the Got it
 * button, the choice is stored in preferences under "information-window-" plus the guide name, and
 * a stored choice stops the sheet from being built. Each test builds the controller over a shown
 * parent widget and finds its controls by object name. It then checks how the sheet is attached,
 * its texts, its tab order and the stored choice.
 */
#include "gui/information_window_controller.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <memory>

#include "gui/sheet.h"
#include "platform/defaults/preferences.h"
#include "tests/gui/widget_checks.h"
#include "tests/support/screenshot.h"

namespace {

// Preference keys for the two guides. They must match the key built from "information-window-"
// plus the file name further down, because the fixture clears them through these constants.
const char* const kCalibrationChoice = "information-window-calibration";
const char* const kHelpChoice = "information-window-help";

class InformationWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing before each test matters because a stored choice suppresses the sheet entirely,
        // and window() would then be null. Clearing again in TearDown keeps one test's choice from
        // leaking into the next.
        forget_choices();
        parent.resize(640, 480);
        // The parent is shown so that the sheet attached to it, and the check box on that sheet,
        // can report isVisible() as true.
        parent.show();
    }
    void TearDown() override { forget_choices(); }
    static void forget_choices() {
        platform::Preferences::write(kCalibrationChoice, platform::Value());
        platform::Preferences::write(kHelpChoice, platform::Value());
    }

    // These helpers look controls up by object name inside window() and dereference it, so they
    // can only be used while a sheet exists.
    static QCheckBox* dont_show(InformationWindowController& c) {
        return c.window()->findChild<QCheckBox*>("dont_show");
    }
    static QTextBrowser* text_view(InformationWindowController& c) {
        return c.window()->findChild<QTextBrowser*>("text_view");
    }
    static void press_got_it(InformationWindowController& c) {
        QTest::mouseClick(c.window()->findChild<QPushButton*>("got_it_button"), Qt::LeftButton);
    }

    QWidget parent;
};

TEST_F(InformationWindowTest, TheCalibrationGuideIsASheetOnItsParentWithTheCheckBox) {
    InformationWindowController guide("calibration", &parent, "Auto-calibration guide", true);
    ASSERT_NE(guide.window(), nullptr);
    EXPECT_EQ(Sheet::attached(&parent), guide.window());
    EXPECT_EQ(guide.window()->windowTitle(), QString("Auto-calibration guide"));
    EXPECT_TRUE(dont_show(guide)->isVisible());
    EXPECT_TRUE(text_view(guide)->toPlainText().contains("Auto-calibration"));
    // The text view must be at least 473 by 264 pixels, so a layout change that shrinks it fails
    // here.
    EXPECT_GE(text_view(guide)->width(), 473);
    EXPECT_GE(text_view(guide)->height(), 264);
    EXPECT_TRUE(gui_test::controls_without_accessible_name(guide.window()).isEmpty());
    // The check box sits between the text and the button in tab order only when it is offered.
    // Compare the help sheet, whose order skips it.
    EXPECT_EQ(gui_test::tab_order(guide.window()), (QStringList{"text_view", "dont_show", "got_it_button"}));
    EXPECT_TRUE(testing_support::save_screenshot(guide.window(), "information_window_calibration"));
}

TEST_F(InformationWindowTest, TheHelpSheetHasNoCheckBoxAndTheDefaultTitle) {
    InformationWindowController help("help", &parent);
    EXPECT_EQ(help.window()->windowTitle(), QString("Information"));
    EXPECT_FALSE(dont_show(help)->isVisible());
    EXPECT_TRUE(text_view(help)->toPlainText().contains("The three rules"));
    EXPECT_EQ(gui_test::tab_order(help.window()), (QStringList{"text_view", "got_it_button"}));
    EXPECT_TRUE(testing_support::save_screenshot(help.window(), "information_window_help"));
}

// One row of the choice table: the guide file, whether the box is offered (show_again), whether it
// is ticked before Got it, and whether true is expected in preferences afterwards.
struct ChoiceCase {
    const char* file;
    bool show_again;
    bool ticked;
    bool stored;
};

// Lets gtest name each parameter case readably in its output instead of printing raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.file << (c.show_again ? " offered" : " not offered") << (c.ticked ? ", ticked" : ", unticked");
}

class InformationChoiceTest : public InformationWindowTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Confirming ends the sheet; the choice is stored only when it was offered
// and ticked, and a stored choice keeps the guide from showing again.
TEST_P(InformationChoiceTest, GotItStoresTheChoiceOnlyWhenOfferedAndTicked) {
    const ChoiceCase& c = GetParam();
    {
        // The first controller lives in its own block, so it is destroyed before the second is
        // built. The second sees only what was written to preferences.
        InformationWindowController first(c.file, &parent, "Guide", c.show_again);
        // A box that is not offered cannot be ticked by the user; ticking it
        // behind the user's back must not count either.
        if (c.ticked && c.show_again) gui_test::click_check_box(dont_show(first));
        // The box is hidden when not offered, so it is ticked in code. The case with help, not
        // offered and ticked expects nothing to be stored.
        if (c.ticked && !c.show_again) dont_show(first)->setChecked(true);
        press_got_it(first);
        EXPECT_EQ(Sheet::attached(&parent), nullptr);
        EXPECT_FALSE(first.window()->isVisible());
    }
    std::string key = std::string("information-window-") + c.file;
    // Stored means the value true under the key; not stored means an empty platform::Value.
    EXPECT_EQ(platform::Preferences::read(key), c.stored ? platform::Value(true) : platform::Value());

    InformationWindowController second(c.file, &parent, "Guide", c.show_again);
    // A second sheet appears exactly when nothing was stored, and it is then also attached to the
    // parent.
    EXPECT_EQ(second.window() == nullptr, c.stored);
    EXPECT_EQ(Sheet::attached(&parent) == nullptr, c.stored);
}

// Of the four cases, only calibration offered and ticked stores a choice.
INSTANTIATE_TEST_SUITE_P(Choices, InformationChoiceTest,
                         ::testing::Values(ChoiceCase{"calibration", true, true, true},
                                           ChoiceCase{"calibration", true, false, false},
                                           ChoiceCase{"help", false, false, false},
                                           ChoiceCase{"help", false, true, false}));

TEST_F(InformationWindowTest, AStoredChoiceSuppressesTheSheetWhateverTheFlag) {
    // The help choice is stored before construction, so passing show_again as false still yields
    // no window, no parent and no attached sheet.
    platform::Preferences::write(kHelpChoice, true);
    InformationWindowController help("help", &parent, "Help", false);
    EXPECT_EQ(help.window(), nullptr);
    EXPECT_EQ(help.parent_window(), nullptr);
    EXPECT_EQ(Sheet::attached(&parent), nullptr);
}

TEST_F(InformationWindowTest, AMissingGuideLeavesTheInterfaceFilesTextAndStillShows) {
    InformationWindowController missing("no-such-guide", &parent);
    ASSERT_NE(missing.window(), nullptr);
    // With no guide file, the sheet still appears, and its text view keeps the interface file's
    // own text, which contains "missing".
    EXPECT_TRUE(text_view(missing)->toPlainText().contains("missing"));
    EXPECT_EQ(Sheet::attached(&parent), missing.window());
}

TEST_F(InformationWindowTest, TheSheetDoesNotKeepItsParentAlive) {
    auto window = std::make_unique<QWidget>();
    window->show();
    InformationWindowController guide("calibration", window.get(), "Guide", true);
    // Destroying the parent clears both parent_window() and window(). The controller neither keeps
    // the parent alive nor holds on to a sheet that belonged to it.
    window.reset();
    EXPECT_EQ(guide.parent_window(), nullptr);
    EXPECT_EQ(guide.window(), nullptr);
}

}  // namespace
