/*
 * Checks locking and unlocking of the simulated screen through the system tools. Locking asks the
 * screen locker. Unlocking wakes the display at once, then half a second later hands two lines to
 * the recording script runner: one types the password and one presses return. The simulated screen
 * decides from the typed text whether to unlock. The system posts its lock or unlock notification
 * some time later, within the 0.2 s the tests wait, and the fixture gathers it into posted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system_tools/unlock_script.h"
#include "tests/core/system_tools_fixture.h"

namespace {

using Keystroke = platform::SimulatedScreen::Keystroke;

// The return line exactly as the runner must receive it.
const std::string kReturnLine = "tell application \"System Events\" to keystroke return";

// The notification arrives only after time moves on, not during lock().
TEST_F(SystemToolsTest, LockUsesTheScreenLockerAndTheSystemConfirms) {
    TWSystemTools::lock();
    EXPECT_TRUE(system().screen().locked());
    EXPECT_EQ(system().screen().lock_requests(), 1u);
    advance(0.2);
    EXPECT_EQ(posted, std::vector<std::string>{kLocked});
}

// Without a usable locker, lock() returns quietly; the failure is counted by the controls, no
// request reaches the screen and nothing is posted.
TEST_F(SystemToolsTest, LockWithoutAUsableLockerReturnsAndDoesNothing) {
    system().screen_controls().set_lock_available(false);
    EXPECT_NO_THROW(TWSystemTools::lock());
    advance(1);
    EXPECT_EQ(system().screen_controls().lock_failures(), 1u);
    EXPECT_FALSE(system().screen().locked());
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(system().screen().lock_requests(), 0u);
}

class UnlockTest : public SystemToolsTest, public ::testing::WithParamInterface<std::string> {};

// The first second lets the lock notification arrive, then posted is cleared, so only the unlock
// notification is checked afterwards.
TEST_P(UnlockTest, TypesTheLoginPasswordHalfASecondLaterAndTheSystemConfirms) {
    const std::string password = GetParam();
    system().user().set_login_password(password);
    system().screen().lock_by_user();
    system().screen().sleep_display();
    advance(1);
    posted.clear();

    const double asked = clock().now();
    TWSystemTools::unlockWithPassword(password);
    EXPECT_TRUE(system().screen().display_awake());  // woken at once
    // Trace: at 0.49 s nothing has run or been typed; the further 0.01 s reaches the 0.5 s
    // deadline, when both lines run at the same instant.
    advance(0.49);
    EXPECT_TRUE(script_runs().empty());
    EXPECT_TRUE(system().screen().keystrokes().empty());
    advance(0.01);
    // The two lines, exactly, in order, half a second after the wake.
    ASSERT_EQ(script_runs().size(), 2u);
    EXPECT_EQ(script_runs()[0].line, UnlockScript::password_script(password));
    EXPECT_EQ(script_runs()[1].line, kReturnLine);
    for (const auto& run : script_runs()) EXPECT_DOUBLE_EQ(run.at - asked, 0.5);
    EXPECT_FALSE(system().screen().locked());
    EXPECT_EQ(system().screen().failed_unlock_attempts(), 0u);
    EXPECT_TRUE(posted.empty());
    advance(0.2);
    EXPECT_EQ(posted, std::vector<std::string>{kUnlocked});
}

// The cases cover quotes, backslashes, both mixed, non-ASCII bytes and a newline; each must reach
// the runner exactly as password_script builds it and still unlock the screen.
INSTANTIATE_TEST_SUITE_P(Passwords, UnlockTest,
                         ::testing::Values(std::string("plain"), std::string("with \"double\" quotes"),
                                           std::string("back\\slash"), std::string("both\\\"mixed\"\\"),
                                           std::string("\xC3\xBCml\xC3\xA4ut \xF0\x9F\x94\x91"),
                                           std::string("multi\nline")));

// An empty password and no password both produce a typing line with empty text, then return. The
// screen stays locked, so each of the two rounds counts as a failed attempt.
TEST_F(SystemToolsTest, EmptyPasswordTypesOnlyReturn) {
    for (auto password : {std::optional<std::string>(""), std::optional<std::string>()}) {
        system().user().set_login_password("not empty");
        system().screen().lock_by_user();
        const auto runs_before = script_runs().size();
        TWSystemTools::unlockWithPassword(password);
        advance(0.5);
        ASSERT_EQ(script_runs().size(), runs_before + 2);
        EXPECT_EQ(script_runs()[runs_before].line, "tell application \"System Events\" to keystroke \"\"");
        ASSERT_GE(system().screen().keystrokes().size(), 2u);
        // Keystrokes pile up across rounds, so the last two are the ones from this round.
        const auto& typed = *(system().screen().keystrokes().end() - 2);
        const auto& pressed = system().screen().keystrokes().back();
        EXPECT_EQ(typed.kind, Keystroke::Kind::text);
        EXPECT_EQ(typed.length, 0u);
        EXPECT_EQ(pressed.kind, Keystroke::Kind::return_key);
        EXPECT_TRUE(system().screen().locked());
    }
    EXPECT_EQ(system().screen().failed_unlock_attempts(), 2u);
}

// A wrong password leaves the screen locked with one failed attempt, and no unlock is posted even
// after 5 s.
TEST_F(SystemToolsTest, WrongPasswordLeavesTheScreenLockedAndUnannounced) {
    system().user().set_login_password("right");
    system().screen().lock_by_user();
    advance(1);
    posted.clear();
    TWSystemTools::unlockWithPassword("wrong");
    advance(5);
    EXPECT_TRUE(system().screen().locked());
    EXPECT_EQ(system().screen().failed_unlock_attempts(), 1u);
    EXPECT_TRUE(posted.empty());
}

// Only the wake is skipped; the typing still runs half a second later and unlocks.
TEST_F(SystemToolsTest, ADisplayThatCannotBeWokenOnlySkipsTheWake) {
    system().user().set_login_password("pw");
    system().screen().lock_by_user();
    system().screen().sleep_display();
    system().screen_controls().set_display_waker_available(false);
    TWSystemTools::unlockWithPassword("pw");
    EXPECT_EQ(system().screen().display_wakes(), 0u);
    advance(0.5);
    EXPECT_FALSE(system().screen().locked());
}

// The runner fails every line, but the return line is still handed to it. Nothing is thrown or
// reported, and the screen stays locked.
TEST_F(SystemToolsTest, RunnerThatCannotStartIsNotReported) {
    system().screen().lock_by_user();
    break_script_runner();
    TWSystemTools::unlockWithPassword("pw");
    EXPECT_NO_THROW(advance(0.5));
    EXPECT_EQ(script_runs().size(), 2u);  // the return line is still tried
    EXPECT_TRUE(system().screen().locked());
    EXPECT_TRUE(reported_exceptions().empty());
}

// Trace: the first unlock is due at 0.5 s and the second at 0.75 s. At 0.5 s two lines have run
// with the wrong password; at 0.75 s four have run and the screen is open. Ten seconds more add
// nothing, so each job ran once.
TEST_F(SystemToolsTest, EachUnlockRunsItsOwnJobOnce) {
    system().user().set_login_password("second");
    system().screen().lock_by_user();
    TWSystemTools::unlockWithPassword("first");
    advance(0.25);
    TWSystemTools::unlockWithPassword("second");
    advance(0.25);
    EXPECT_EQ(script_runs().size(), 2u);
    EXPECT_TRUE(system().screen().locked());  // "first" was wrong
    advance(0.25);
    EXPECT_EQ(script_runs().size(), 4u);
    EXPECT_FALSE(system().screen().locked());
    advance(10);
    EXPECT_EQ(script_runs().size(), 4u);
}

}  // namespace
