/*
 * Tests Alert, a message box of up to three buttons that can be run modally, built as a box, or
 * attached to a window as a sheet. Modal runs are driven by gui_test::when_modal_appears, which
 * acts on the box once it shows so that run_modal can return. The answers are the DefaultReturn,
 * AlternateReturn and OtherReturn codes. Other tests check that buttons with empty titles are
 * hidden, the Escape key, icons by style, error texts passed through the string table, and
 * window-modal sheets.
 */
#include "gui/alert.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <optional>

#include "gui/sheet.h"
#include "tests/gui/widget_checks.h"

namespace {

// Matches on the exact title and on visibility, since a box may hold hidden buttons with empty
// titles. Returns null when no button fits.
QPushButton* button_titled(QWidget* box, const QString& title) {
    for (auto* button : box->findChildren<QPushButton*>())
        if (button->text() == title && button->isVisible()) return button;
    return nullptr;
}

struct AnswerCase {
    const char* pressed;
    int answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.pressed << " -> " << c.answer;
}

class AlertAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// Each of the three buttons answers its own code.
TEST_P(AlertAnswerTest, TheButtonPressedGivesItsAnswer) {
    Alert alert("Turn Bluetooth on?", "Tarnwick needs it.", "Turn On", "Quit", "Later");
    // The title is copied into the handler, which runs later, once the box appears during
    // run_modal.
    gui_test::when_modal_appears([pressed = QString(GetParam().pressed)](QWidget* box) {
        QPushButton* button = button_titled(box, pressed);
        ASSERT_NE(button, nullptr) << pressed.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    });
    // run_modal blocks until the handler's click closes the box, then returns that button's code.
    EXPECT_EQ(alert.run_modal(), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AlertAnswerTest,
                         ::testing::Values(AnswerCase{"Turn On", Alert::DefaultReturn},
                                           AnswerCase{"Quit", Alert::AlternateReturn},
                                           AnswerCase{"Later", Alert::OtherReturn}));

TEST(AlertTest, ButtonsWithEmptyTitlesAreNotShown) {
    // Only a message is given, so the sole button shown is titled OK, and the others, with no
    // titles, stay hidden.
    auto box = Alert("Only one way out").make_box();
    // isVisible is true only for shown widgets, so the box is shown first to tell hidden buttons
    // from shown ones.
    box->show();
    QStringList titles;
    for (auto* button : box->findChildren<QPushButton*>())
        if (button->isVisible()) titles << button->text();
    EXPECT_EQ(titles, QStringList{"OK"});
    EXPECT_EQ(box->defaultButton()->text(), QString("OK"));
}

TEST(AlertTest, EscapeAnswersTheAlternateButton) {
    Alert alert("Go on?", {}, "Go on", "Cancel");
    // Escape closes the box with AlternateReturn, the code of the Cancel button here.
    gui_test::when_modal_appears([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(alert.run_modal(), Alert::AlternateReturn);
}

// An error's text goes through the string table: the keychain's own texts
// show in this desktop's words, a text the table does not know as it is.
TEST(AlertTest, AnAlertFromAnErrorShowsItsTextWithTheCriticalIcon) {
    const std::pair<const char*, const char*> cases[] = {
        {"The specified item could not be found in the keychain.",
         "The specified item could not be found in the keyring."},
        {"The keyring is locked and was not unlocked: dismissed",
         "The keyring is locked and was not unlocked: dismissed"},
    };
    for (const auto& [error, shown] : cases) {
        // For each error, the box shows the text after the string table, with the critical icon,
        // and every control has an accessible name.
        auto box = Alert::from_error(error).make_box();
        EXPECT_EQ(box->text(), QString(shown));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_TRUE(gui_test::controls_without_accessible_name(box.get()).isEmpty());
    }
}

TEST(AlertTest, StylesShowTheirIcons) {
    // Each style picks its own icon: critical gives Critical, warning gives Warning and
    // informational gives Information.
    EXPECT_EQ(Alert("a", {}, "OK", {}, {}, Alert::Style::critical).make_box()->icon(), QMessageBox::Critical);
    EXPECT_EQ(Alert("a", {}, "OK", {}, {}, Alert::Style::warning).make_box()->icon(), QMessageBox::Warning);
    EXPECT_EQ(Alert("a", {}, "OK", {}, {}, Alert::Style::informational).make_box()->icon(), QMessageBox::Information);
}

TEST(AlertTest, AsASheetItBlocksOnlyItsWindowAndCallsBackWithTheAnswer) {
    QWidget window;
    window.show();
    std::optional<int> answer;
    // Returns without an answer. The callback gets the code only when a button on the sheet is
    // pressed.
    Alert("Bluetooth is off", {}, "Turn On", "Quit").begin_sheet_modal_for_window(&window, [&](int a) { answer = a; });
    QWidget* sheet = Sheet::attached(&window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(answer.has_value());
    QTest::mouseClick(button_titled(sheet, "Quit"), Qt::LeftButton);
    EXPECT_EQ(answer, Alert::AlternateReturn);
    // Answering detaches the sheet, so the window has no sheet left.
    EXPECT_EQ(Sheet::attached(&window), nullptr);
}

}  // namespace
