/*
 * Tests the simulated lock screen on a virtual clock. Lock state changes at once and on_change
 * listeners hear it immediately, while the distributed lock and unlock notifications are posted
 * only after an announcement delay. Unlocking by typing needs the account's login password
 * followed by Return, and a wrong attempt is counted and empties the entry. The fixture observes
 * both notification names on the default center and collects their names in posted, so each test
 * checks what was announced and when.
 */
#include "platform/simulated/system/simulated_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/notifications/notification_center.h"
#include "tests/support/test_support.h"

namespace {

using platform::SimulatedScreen;

constexpr const char* kLocked = "com.apple.screenIsLocked";
constexpr const char* kUnlocked = "com.apple.screenIsUnlocked";

class SimulatedScreenTest : public testing_support::VirtualTimeTest {
protected:
    // The observations are held in a fixture member; each observer lambda captures this and
    // appends the notification name to posted.
    SimulatedScreenTest() {
        user->set_login_password("hunter2");
        for (const char* name : {kLocked, kUnlocked}) {
            observations.push_back(platform::DistributedNotificationCenter::default_center().observe(
                name, [this](const platform::Notification& n) { posted.push_back(n.name); }));
        }
    }

    std::shared_ptr<platform::SimulatedUserAccount> user =
        std::make_shared<platform::SimulatedUserAccount>(501, "someone");
    // The screen is built on the shared account, so changing the password on user later changes
    // what the next unlock attempt needs.
    std::shared_ptr<SimulatedScreen> screen = std::make_shared<SimulatedScreen>(user);
    std::vector<platform::Observation> observations;
    std::vector<std::string> posted;
};

// With the default delay nothing is posted at 0.19 seconds, and the lock notification arrives at
// 0.20. A second request on a locked screen still counts in lock_requests but posts nothing.
TEST_F(SimulatedScreenTest, LockRequestLocksAtOnceAndIsAnnouncedAfterTheDelay) {
    screen->request_lock();
    EXPECT_TRUE(screen->locked());
    advance(0.19);
    EXPECT_TRUE(posted.empty());
    advance(0.01);
    EXPECT_EQ(posted, std::vector<std::string>{kLocked});
    screen->request_lock();  // already locked: no second announcement
    advance(1);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(screen->lock_requests(), 2u);
}

// A negative delay throws std::invalid_argument and leaves the previous 1.5 in place.
TEST_F(SimulatedScreenTest, AnnouncementDelayIsSettableAndNeverNegative) {
    screen->set_announcement_delay(1.5);
    screen->lock_by_user();
    advance(1.4);
    EXPECT_TRUE(posted.empty());
    advance(0.1);
    EXPECT_EQ(posted, std::vector<std::string>{kLocked});
    EXPECT_THROW(screen->set_announcement_delay(-0.1), std::invalid_argument);
    EXPECT_DOUBLE_EQ(screen->announcement_delay(), 1.5);
}

// Response::ignore makes request_lock do nothing, while the user's own lock and unlock still work
// and are announced. Typing the right password while ignoring counts as a failed attempt and the
// screen stays locked.
TEST_F(SimulatedScreenTest, IgnoringSystemRefusesRequestsButFollowsTheUser) {
    screen->set_response(SimulatedScreen::Response::ignore);
    screen->request_lock();
    advance(1);
    EXPECT_FALSE(screen->locked());
    EXPECT_TRUE(posted.empty());

    screen->lock_by_user();
    screen->type_text("hunter2");
    screen->press_return();
    advance(1);
    EXPECT_TRUE(screen->locked());
    EXPECT_EQ(screen->failed_unlock_attempts(), 1u);

    screen->unlock_by_user();
    advance(1);
    EXPECT_FALSE(screen->locked());
    EXPECT_EQ(posted, (std::vector<std::string>{kLocked, kUnlocked}));
}

// Typed text builds up across type_text calls and is checked only on press_return; the unlock is
// immediate and its notification follows after the delay.
TEST_F(SimulatedScreenTest, LoginPasswordFollowedByReturnUnlocks) {
    screen->lock_by_user();
    screen->type_text("hun");
    screen->type_text("ter2");
    EXPECT_TRUE(screen->locked());  // nothing happens before Return
    screen->press_return();
    EXPECT_FALSE(screen->locked());
    advance(0.2);
    EXPECT_EQ(posted, (std::vector<std::string>{kLocked, kUnlocked}));
    EXPECT_EQ(screen->failed_unlock_attempts(), 0u);
}

TEST_F(SimulatedScreenTest, WrongPasswordClearsTheFieldAndKeepsTheScreenLocked) {
    screen->lock_by_user();
    screen->type_text("hunter");
    screen->press_return();
    EXPECT_TRUE(screen->locked());
    EXPECT_EQ(screen->failed_unlock_attempts(), 1u);
    // The field was emptied: only the whole password typed anew unlocks.
    screen->type_text("hunter2");
    screen->press_return();
    EXPECT_FALSE(screen->locked());
    advance(1);
    EXPECT_EQ(posted, (std::vector<std::string>{kLocked, kUnlocked}));
}

// With no login password, Return on an empty field counts as a failed attempt instead of matching
// an empty string.
TEST_F(SimulatedScreenTest, AccountWithoutLoginPasswordNeverUnlocksByTyping) {
    user->set_login_password(std::nullopt);
    screen->lock_by_user();
    screen->press_return();
    EXPECT_TRUE(screen->locked());
    EXPECT_EQ(screen->failed_unlock_attempts(), 1u);
}

// Every keystroke is logged with its kind, length and whether the screen was locked. Text typed
// before locking is not kept for the password field, so the Return has nothing to match.
TEST_F(SimulatedScreenTest, KeystrokesWhileUnlockedReachNoPasswordField) {
    screen->type_text("hunter2");
    screen->lock_by_user();
    screen->press_return();  // the earlier text went to the front application
    EXPECT_TRUE(screen->locked());
    ASSERT_EQ(screen->keystrokes().size(), 2u);
    EXPECT_EQ(screen->keystrokes()[0].length, 7u);
    EXPECT_FALSE(screen->keystrokes()[0].while_locked);
    EXPECT_EQ(screen->keystrokes()[1].kind, SimulatedScreen::Keystroke::Kind::return_key);
    EXPECT_TRUE(screen->keystrokes()[1].while_locked);
}

// The keystroke log is bounded by kKeystrokeCapacity and drops the oldest first. After capacity
// Returns the "first" text entry is gone, and one more text entry still leaves the size at
// capacity.
TEST_F(SimulatedScreenTest, KeepsTheNewestKeystrokesOnly) {
    screen->type_text("first");
    for (std::size_t i = 0; i < SimulatedScreen::kKeystrokeCapacity; ++i) screen->press_return();
    ASSERT_EQ(screen->keystrokes().size(), SimulatedScreen::kKeystrokeCapacity);
    EXPECT_EQ(screen->keystrokes().front().kind, SimulatedScreen::Keystroke::Kind::return_key);
    screen->type_text("last");
    EXPECT_EQ(screen->keystrokes().back().length, 4u);
    EXPECT_EQ(screen->keystrokes().size(), SimulatedScreen::kKeystrokeCapacity);
}

// Listeners hear only real changes, so the repeated lock_by_user adds nothing; after reset the
// listener hears nothing more.
TEST_F(SimulatedScreenTest, ListenersHearChangesAtOnce) {
    std::vector<bool> changes;
    auto subscription = screen->on_change([&](bool locked) { changes.push_back(locked); });
    screen->lock_by_user();
    screen->lock_by_user();
    screen->unlock_by_user();
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    subscription.reset();
    screen->lock_by_user();
    EXPECT_EQ(changes.size(), 2u);
}

// The announcement still pending when the screen is destroyed is never posted.
TEST_F(SimulatedScreenTest, ScreenThatIsGoneAnnouncesNothing) {
    screen->lock_by_user();
    screen.reset();
    advance(1);
    EXPECT_TRUE(posted.empty());
}

// An exception from a notification observer is caught during the timed announcement and lands in
// reported_exceptions, and the collecting observer still receives the notification.
TEST_F(SimulatedScreenTest, ObserverFailureIsReportedNotThrownIntoTheClock) {
    auto failing = platform::DistributedNotificationCenter::default_center().observe(
        kLocked, [](const platform::Notification&) { throw std::runtime_error("observer broke"); });
    screen->lock_by_user();
    EXPECT_NO_THROW(advance(1));
    EXPECT_EQ(posted, std::vector<std::string>{kLocked});
    ASSERT_EQ(reported_exceptions().size(), 1u);
    EXPECT_NE(reported_exceptions()[0].find("observer broke"), std::string::npos);
}

TEST_F(SimulatedScreenTest, DisplayWakesAreCounted) {
    screen->sleep_display();
    EXPECT_FALSE(screen->display_awake());
    screen->wake_display();
    EXPECT_TRUE(screen->display_awake());
    EXPECT_EQ(screen->display_wakes(), 1u);
}

}  // namespace
