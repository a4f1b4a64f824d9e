/*
 * Tests for the shared PasswordController, which shows a password sheet over a parent window and
 * checks the typed password against the simulated identity authority from SystemToolsTest. A right
 * password is stored in the keychain before the success callable runs; a wrong one shakes the
 * sheet and keeps it up. The check answers asynchronously, so tests drive time with run_pending
 * and advance. Because the controller is one shared object, the fixture cancels any sheet it left
 * attached, and idle() checks that each flow ends with no parent, no callables and an empty field.
 */
#include "gui/password_controller.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <optional>

#include "gui/alert.h"
#include "gui/shakable.h"
#include "gui/sheet.h"
#include "platform/simulated/system/simulated_identity_authority.h"
#include "platform/system/identity_authority.h"
#include "tests/core/system_tools_fixture.h"
#include "tests/gui/widget_checks.h"
#include "tests/support/screenshot.h"

namespace {

// The fixture sets this as the simulated user's login password, so typing it passes the check.
const char* const kLoginPassword = "correct horse";

class PasswordControllerTest : public SystemToolsTest {
protected:
    PasswordControllerTest() {
        system().user().set_login_password(kLoginPassword);
        parent.resize(640, 480);
        parent.show();
    }
    ~PasswordControllerTest() override {
        // The controller lives on; leave it idle for the next test.
        if (Sheet::attached(&parent)) controller().cancel(nullptr);
    }

    static PasswordController& controller() { return PasswordController::shared(); }
    static QLineEdit* field() { return controller().window()->findChild<QLineEdit*>("password_field"); }

    // Empty Blocks are the default; PasswordEndTest uses them to see the lines the controller
    // prints when it has no callables.
    void show(PasswordController::Block cancel = {}, PasswordController::Block success = {}) {
        PasswordController::show_in_sheet_for_window(&parent, std::move(cancel), std::move(success));
    }
    static void type(const char* text) {
        field()->setFocus();
        QTest::keyClicks(field(), text);
    }
    static QPushButton* button(const char* name) { return controller().window()->findChild<QPushButton*>(name); }
    static void press(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Presses OK and lets the check answer: a right password at the next
    // turn of the main queue, a wrong one after the system's delay.
    void confirm() {
        press("ok_button");
        // The wrong-password delay covers both answers: a right one arrives at the next turn of
        // the queue, well before that delay ends.
        advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay);
    }
    // These four conditions are what every finished show must leave behind: no parent window, no
    // callables and an empty field.
    static bool idle() {
        return controller().parent_window() == nullptr && !controller().cancel_block() &&
               !controller().success_block() && field()->text().isEmpty();
    }

    QWidget parent;
};

// The success callable records the state at the moment it runs: the sheet is already detached,
// while the parent window and typed text are still held. Once it returns, the controller is idle.
TEST_F(PasswordControllerTest, ARightPasswordIsStoredAndTheCallerToldAfterTheSheetEnded) {
    int cancels = 0, successes = 0;
    bool sheet_ended_first = false, state_kept_meanwhile = false;
    show([&] { ++cancels; },
         [&] {
             ++successes;
             sheet_ended_first = Sheet::attached(&parent) == nullptr;
             state_kept_meanwhile = controller().parent_window() == &parent && field()->text() == kLoginPassword;
         });
    EXPECT_EQ(Sheet::attached(&parent), controller().window());
    type(kLoginPassword);
    press("ok_button");
    // The right password's answer comes only at the next turn of the main queue, so nothing has
    // succeeded yet.
    EXPECT_EQ(successes, 0);
    run_pending();
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(sheet_ended_first);
    EXPECT_TRUE(state_kept_meanwhile);
    EXPECT_EQ(TWSystemTools::passwordFromKeychain(), std::optional<std::string>(kLoginPassword));
    EXPECT_TRUE(idle());
}

TEST_F(PasswordControllerTest, ReturnInTheFieldConfirmsToo) {
    int successes = 0;
    show({}, [&] { ++successes; });
    type(kLoginPassword);
    QTest::keyClick(field(), Qt::Key_Return);
    run_pending();
    EXPECT_EQ(successes, 1);
}

// `how` is a button's object name or "escape"; `line` is the exact stdout expected, which never
// contains the typed text.
struct EndCase {
    const char* how;
    const char* typed;
    const char* line;
};

// gtest uses this to name each parameter in test output.
void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.how;
}

class PasswordEndTest : public PasswordControllerTest, public ::testing::WithParamInterface<EndCase> {};

// Without callables each way out writes its one line, and nothing else: the
// password is never written out. The field is empty at the next show.
TEST_P(PasswordEndTest, WithoutCallablesEachWayOutWritesItsLine) {
    const EndCase& c = GetParam();
    testing_support::CapturedStdout out;
    show();
    type(c.typed);
    // Escape is not a button, so it is sent as a key to the sheet itself.
    if (std::string(c.how) == "escape") {
        QTest::keyClick(controller().window(), Qt::Key_Escape);
    } else {
        press(c.how);
    }
    run_pending();
    EXPECT_EQ(out.text(), c.line);
    EXPECT_EQ(Sheet::attached(&parent), nullptr);
    EXPECT_TRUE(idle());
    // A fresh show must start with an empty field, whatever was typed before.
    show();
    EXPECT_TRUE(field()->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(WaysOut, PasswordEndTest,
                         ::testing::Values(EndCase{"ok_button", kLoginPassword, "Success\n"},
                                           EndCase{"cancel_button", "half typed", "Cancelled\n"},
                                           EndCase{"escape", "half typed", "Cancelled\n"}));

TEST_F(PasswordControllerTest, AWrongPasswordShakesTheSheetAndKeepsItUp) {
    int successes = 0;
    show({}, [&] { ++successes; });
    QWidget* window = controller().window();
    const QPoint start = window->pos();
    type("wrong");
    confirm();
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(Sheet::attached(&parent), window);
    EXPECT_EQ(field()->text(), QString("wrong"));
    EXPECT_FALSE(TWSystemTools::passwordFromKeychain().has_value());

    auto* shake = window->findChild<QPropertyAnimation*>(Shakable::AnimationKey);
    ASSERT_NE(shake, nullptr);
    EXPECT_EQ(shake->duration(), 400);
    EXPECT_EQ(shake->propertyName(), QByteArray("pos"));
    // The swing is 5% of the sheet's width, rounded; for a width of 400 it is 20 pixels. The
    // expected keyframes are the start point followed by three left-right pairs, seven points in
    // all.
    const int swing = qRound(window->width() * 0.05);
    QList<QPoint> expected{start};
    for (int i = 0; i < 3; ++i) expected << start - QPoint(swing, 0) << start + QPoint(swing, 0);
    QList<QPoint> keyframes;
    QList<double> steps;
    for (const auto& [step, value] : shake->keyValues()) {
        steps << step;
        keyframes << value.toPoint();
    }
    EXPECT_EQ(keyframes, expected);
    EXPECT_EQ(steps.front(), 0.0);
    EXPECT_EQ(steps.back(), 1.0);
    // Jumping to the animation's end checks that the sheet comes to rest where it started.
    shake->setCurrentTime(shake->duration());
    EXPECT_EQ(window->pos(), start);
}

// A wrong password leaves its text selected in the focused field: typing
// again replaces it, and Return confirms the new one.
TEST_F(PasswordControllerTest, AfterAWrongPasswordTheUserSimplyTypesAgain) {
    int successes = 0;
    show({}, [&] { ++successes; });
    // Waiting for activation makes the focus widget meaningful for the check below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller().window()));
    type("wrong");
    press("ok_button");
    advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_EQ(focused, field());
    // The wrong text is selected, so the keys typed next replace it and the field holds only the
    // new password.
    EXPECT_EQ(field()->selectedText(), QString("wrong"));
    QTest::keyClicks(focused, kLoginPassword);
    EXPECT_EQ(field()->text(), QString(kLoginPassword));
    QTest::keyClick(focused, Qt::Key_Return);
    run_pending();
    EXPECT_EQ(successes, 1);
}

// Counts the checks asked of the system's authority, and makes them there.
class CountingAuthority : public platform::IdentityAuthority {
public:
    explicit CountingAuthority(std::shared_ptr<platform::IdentityAuthority> inner) : inner_(std::move(inner)) {}
    platform::Result<bool> check_password(uid_t uid, const std::string& password) override {
        return inner_->check_password(uid, password);
    }
    void check_password_later(uid_t uid, std::string password, Answer answer) override {
        ++checks;
        inner_->check_password_later(uid, std::move(password), std::move(answer));
    }
    int checks = 0;

private:
    std::shared_ptr<platform::IdentityAuthority> inner_;
};

struct CheckCase {
    const char* typed;
    // For the wrong password this is the simulated delay; for the right one it is zero.
    double answered_after;  // seconds
    int successes;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.typed;
}

class PasswordCheckTest : public PasswordControllerTest, public ::testing::WithParamInterface<CheckCase> {};

// The check runs away from the sheet: until it answers, the sheet stays up,
// painted, with its buttons disabled and its field read-only, and nothing
// the user does starts another check or ends the sheet. The answer then
// runs the rest of the flow once.
TEST_P(PasswordCheckTest, TheSheetWaitsForTheAnswerAndActsOnItOnce) {
    const CheckCase& c = GetParam();
    // Wraps the authority currently installed, so the controller's checks are counted and still
    // answered by the simulation.
    auto counting = std::make_shared<CountingAuthority>(platform::IdentityAuthority::shared_pointer());
    platform::ScopedFacility<platform::IdentityAuthority> installed(counting);
    int cancels = 0, successes = 0;
    show([&] { ++cancels; }, [&] { ++successes; });
    type(c.typed);
    press("ok_button");
    ASSERT_TRUE(controller().checking());
    EXPECT_FALSE(button("ok_button")->isEnabled());
    EXPECT_FALSE(button("cancel_button")->isEnabled());
    EXPECT_TRUE(field()->isReadOnly());
    EXPECT_TRUE(controller().window()->isVisible());
    // A non-null grab shows that the sheet is still painted while it waits.
    EXPECT_FALSE(controller().window()->grab().isNull());
    if (c.successes == 0) {
        EXPECT_TRUE(testing_support::save_screenshot(controller().window(), "password_checking"));
    }

    // Every way of confirming, cancelling, closing or typing is tried while the check runs; none
    // may start a second check, end the sheet or change the field.
    press("ok_button");
    press("cancel_button");
    QTest::keyClick(field(), Qt::Key_Return);
    QTest::keyClick(controller().window(), Qt::Key_Escape);
    controller().window()->close();
    controller().set_password(nullptr);
    QTest::keyClicks(field(), "more");
    EXPECT_EQ(field()->text(), QString(c.typed));
    EXPECT_EQ(Sheet::attached(&parent), controller().window());
    // For the wrong password, time stops 0.1 s short of the answer: the check is still running and
    // the sheet is still up.
    if (c.answered_after > 0) {
        advance(c.answered_after - 0.1);
        EXPECT_TRUE(controller().checking());
        EXPECT_EQ(Sheet::attached(&parent), controller().window());
    }
    advance(std::max(c.answered_after, 0.0) + 0.1);
    EXPECT_FALSE(controller().checking());
    // A single counted check shows that the repeated presses started nothing.
    EXPECT_EQ(counting->checks, 1);
    EXPECT_EQ(successes, c.successes);
    EXPECT_EQ(cancels, 0);
    // The sheet goes away only on success; after a wrong answer the controls are enabled again for
    // another try.
    EXPECT_EQ(Sheet::attached(&parent) == nullptr, c.successes == 1);
    if (c.successes == 0) {
        EXPECT_TRUE(button("ok_button")->isEnabled());
        EXPECT_TRUE(button("cancel_button")->isEnabled());
        EXPECT_FALSE(field()->isReadOnly());
    }
    // A long wait afterwards proves that no late or duplicate answer runs success again.
    advance(10);
    EXPECT_EQ(successes, c.successes);
}

INSTANTIATE_TEST_SUITE_P(Answers, PasswordCheckTest,
                         ::testing::Values(CheckCase{"wrong", platform::SimulatedIdentityAuthority::kWrongPasswordDelay,
                                                     0},
                                           CheckCase{kLoginPassword, 0, 1}));

// A sheet ended while its check runs (by its caller) drops the answer: it
// is about nothing shown any more.
TEST_F(PasswordControllerTest, AnAnswerForASheetThatEndedIsDropped) {
    int successes = 0;
    show({}, [&] { ++successes; });
    type(kLoginPassword);
    press("ok_button");
    controller().cancel(nullptr);
    run_pending();
    EXPECT_EQ(successes, 0);
    EXPECT_FALSE(TWSystemTools::passwordFromKeychain().has_value());
    EXPECT_TRUE(idle());
    EXPECT_FALSE(controller().checking());
}

TEST_F(PasswordControllerTest, AKeychainFailureShowsItsErrorAndLeavesTheSheetUp) {
    int successes = 0;
    show({}, [&] { ++successes; });
    // A keychain read failure is forced; the modal handler records the error box's text and icon,
    // then dismisses it.
    system().keychain().set_failure(platform::SimulatedKeychain::Operation::read,
                                    platform::KeychainError::kInteractionNotAllowed);
    QString shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    gui_test::when_modal_appears([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        icon = box->icon();
        box->defaultButton()->click();
    });
    type(kLoginPassword);
    confirm();
    // The keychain's own text, in this desktop's words.
    EXPECT_EQ(shown, QString("The keyring cannot ask the user right now."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(Sheet::attached(&parent), controller().window());
    // The sheet and the typed password both stay, so the user can retry.
    EXPECT_EQ(field()->text(), QString(kLoginPassword));
}

// "older" is already stored and writing fails, so the keychain can still be read back without
// error, yet the result must be reported as a failed store rather than success.
TEST_F(PasswordControllerTest, AnOlderPasswordReadBackWithoutErrorSaysStoringFailed) {
    TWSystemTools::setPasswordToKeychain("older");
    system().keychain().set_failure(platform::SimulatedKeychain::Operation::write,
                                    platform::KeychainError::kAuthFailed);
    show();
    QString shown;
    gui_test::when_modal_appears([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        box->defaultButton()->click();
    });
    type(kLoginPassword);
    confirm();
    EXPECT_EQ(shown, QString("Your password could not be stored."));
    EXPECT_EQ(Sheet::attached(&parent), controller().window());
}

// Because the password sheet ends before success runs, the callable can attach a new Alert sheet
// to the same parent, and that alert answers once.
TEST_F(PasswordControllerTest, TheSuccessCallableMayOpenAnotherSheetOnTheSameWindow) {
    int answers = 0;
    show({}, [&] { Alert("Linked").begin_sheet_modal_for_window(&parent, [&](int) { ++answers; }); });
    type(kLoginPassword);
    confirm();
    QWidget* next = Sheet::attached(&parent);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, controller().window());
    qobject_cast<QMessageBox*>(next)->defaultButton()->click();
    EXPECT_EQ(answers, 1);
}

// The cancel callable shows the sheet again with a new cancel callable. The first press leaves the
// new show attached to the parent, and the second press runs only the new callable before the
// controller goes idle.
TEST_F(PasswordControllerTest, ACallableThatShowsTheSheetAgainKeepsTheNewShow) {
    int second_cancels = 0;
    show([&] { show([&] { ++second_cancels; }); });
    press("cancel_button");
    EXPECT_EQ(Sheet::attached(&parent), controller().window());
    EXPECT_EQ(controller().parent_window(), &parent);
    press("cancel_button");
    EXPECT_EQ(second_cancels, 1);
    EXPECT_TRUE(idle());
}

// The field masks its text, every control has an accessible name, and the tab order runs field,
// cancel, OK.
TEST_F(PasswordControllerTest, TheSheetHidesThePasswordAndNamesEveryControl) {
    show();
    EXPECT_EQ(field()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(gui_test::controls_without_accessible_name(controller().window()).isEmpty());
    EXPECT_EQ(gui_test::tab_order(controller().window()),
              (QStringList{"password_field", "cancel_button", "ok_button"}));
    type("secret");
    EXPECT_TRUE(testing_support::save_screenshot(controller().window(), "password"));
}

}  // namespace
