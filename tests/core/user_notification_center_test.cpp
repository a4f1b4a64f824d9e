/*
 * Tests UserNotificationCenter and UserNotification against a simulated window system on virtual
 * time. The fixture installs a SimulatedWindowSystem for each test and restores the previous one
 * afterwards, so every window the center makes is a SimulatedWindow. Its placement, label text,
 * clicks and fade can then be read directly. Time moves only through advance, which fires the
 * shared TimerManager's timers. The tests cover the countdown text, the ten-second life of a
 * simple notification, cancelling by id, and that no timers or reported exceptions are left
 * behind. The last group drives a UserNotification alone, without the center.
 */
#include "core/user_notification_center.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/qt/ui/qt_window_system.h"
#include "platform/simulated/ui/simulated_window_system.h"
#include "tests/support/test_support.h"

namespace {

using platform::SimulatedWindow;

class UserNotificationCenterTest : public testing_support::VirtualTimeTest {
protected:
    // install returns the system it replaces. That system is kept in previous_ and put back by the
    // destructor, so the simulated system never outlives the test.
    UserNotificationCenterTest() { previous_ = platform::WindowSystem::install(windows); }
    ~UserNotificationCenterTest() override { platform::WindowSystem::install(previous_); }

    // Finds the notification's window by id and casts it to SimulatedWindow, which holds only
    // while the simulated system is installed. It throws logic_error when no listed notification
    // has that id, so the test fails instead of reaching a missing window.
    SimulatedWindow& window_of(UserNotification::Id id) {
        for (const auto& n : center.notifications()) {
            if (n->id() == id) return static_cast<SimulatedWindow&>(*n->window());
        }
        throw std::logic_error("no such notification");
    }
    // True while the center still lists a notification with this id. An entry leaves the list when
    // it times out, is clicked or is cancelled.
    bool shown(UserNotification::Id id) const {
        for (const auto& n : center.notifications()) {
            if (n->id() == id) return true;
        }
        return false;
    }

    // Main screen 1440 by 900, status bar 22 thick, every window 320 by 80. The placement tests
    // derive their expected origins from these numbers.
    std::shared_ptr<platform::SimulatedWindowSystem> windows =
        std::make_shared<platform::SimulatedWindowSystem>(platform::Size{1440, 900}, 22, platform::Size{320, 80});
    UserNotificationCenter center;

private:
    std::shared_ptr<platform::WindowSystem> previous_;
};

TEST_F(UserNotificationCenterTest, ASimpleNotificationShowsItsTextForTenSeconds) {
    auto id = center.show_simple_notification("Tarnwick failed to lock your Mac");
    ASSERT_EQ(center.notifications().size(), 1u);
    auto window = std::static_pointer_cast<SimulatedWindow>(windows->newest_shown_window());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->interface_name(), "UserNotification");
    EXPECT_EQ(window->outlet_text("label"), "Tarnwick failed to lock your Mac");
    EXPECT_TRUE(window->visible());
    // Still shown at 9.9 seconds and gone at exactly 10, so the lifetime ends on the ten-second
    // boundary itself.
    advance(9.9);
    EXPECT_TRUE(shown(id));
    advance(0.1);
    EXPECT_FALSE(shown(id));
    EXPECT_TRUE(center.notifications().empty());
    // The window is closed at once, while the fade asked of it lasts FADE_DURATION.
    EXPECT_TRUE(window->closed());
    EXPECT_EQ(window->last_animation_seconds(), UserNotification::FADE_DURATION);
    // The expired notification must take its timer with it, leaving the shared manager empty.
    EXPECT_TRUE(TimerManager::shared().timers().empty());
    EXPECT_TRUE(reported_exceptions().empty());
}

TEST_F(UserNotificationCenterTest, TheWindowFloatsClearInTheUpperRightCornerBelowTheStatusBar) {
    auto id = center.show_simple_notification("x");
    auto& window = window_of(id);
    EXPECT_TRUE(window.floating());
    EXPECT_TRUE(window.clear_background());
    // x is 1440 − 320 − MARGIN_LEFT. y is 900 − 22 − 80 − MARGIN_TOP, so the origin plus the
    // 80-pixel height lies MARGIN_TOP below the status bar.
    EXPECT_EQ(window.frame_origin().x, 1440 - 320 - UserNotification::MARGIN_LEFT);
    EXPECT_EQ(window.frame_origin().y, 900 - 22 - 80 - UserNotification::MARGIN_TOP);
}

TEST_F(UserNotificationCenterTest, WithoutAStatusBarTheWindowSitsJustBelowTheTopEdge) {
    windows->set_status_bar_thickness(0);
    windows->set_main_screen_size({800, 600});
    auto id = center.show_simple_notification("x");
    // With no status bar and the literal 5 on both axes, x is 800 − 320 − 5 = 475 and y is 600 −
    // 80 − 0 − 5 = 515.
    EXPECT_EQ(window_of(id).frame_origin().x, 800 - 320 - 5);
    EXPECT_EQ(window_of(id).frame_origin().y, 600 - 80 - 5);
}

TEST_F(UserNotificationCenterTest, TwoNotificationsTakeTheSamePlaceAndAreCancelledEachByItsOwnId) {
    auto first = center.show_simple_notification("first");
    // A countdown of 10 with an empty action. Both kinds share one position, so a later window
    // covers an earlier one.
    auto second = center.show_notification("second", 10, [] {});
    EXPECT_NE(first, second);
    EXPECT_EQ(window_of(first).frame_origin().x, window_of(second).frame_origin().x);
    EXPECT_EQ(window_of(first).frame_origin().y, window_of(second).frame_origin().y);
    // Cancelling one id removes just that entry and leaves the other in place.
    center.cancel_notification(second);
    ASSERT_EQ(center.notifications().size(), 1u);
    EXPECT_EQ(center.notifications()[0]->id(), first);
    center.cancel_notification(first);
    EXPECT_TRUE(center.notifications().empty());
}

TEST_F(UserNotificationCenterTest, ACountdownLowersItsNumberOnceASecondAndEndsAtZero) {
    // Captures what the countdown prints: each tick writes the new number on its own line.
    testing_support::CapturedStdout out;
    auto id = center.show_notification("Your device is too far.", 10, [] {});
    auto window = std::static_pointer_cast<SimulatedWindow>(windows->newest_shown_window());
    // The label is the message, a newline and the seconds left, starting at the full count before
    // any tick.
    EXPECT_EQ(window->outlet_text("label"), "Your device is too far.\n10");
    advance(1);
    EXPECT_EQ(window->outlet_text("label"), "Your device is too far.\n9");
    advance(1);
    EXPECT_EQ(window->outlet_text("label"), "Your device is too far.\n8");
    // After nine seconds in all the label reads 1 and the notification remains. The tick that
    // reaches 0 both updates the label and ends the notification.
    advance(7);
    EXPECT_EQ(window->outlet_text("label"), "Your device is too far.\n1");
    EXPECT_TRUE(shown(id));
    advance(1);
    EXPECT_EQ(window->outlet_text("label"), "Your device is too far.\n0");
    EXPECT_FALSE(shown(id));
    EXPECT_TRUE(window->closed());
    // Five more seconds print nothing, so the timer stopped at zero. The output runs from 9 down
    // to 0 and never holds the starting 10.
    advance(5);
    EXPECT_EQ(out.text(), "9\n8\n7\n6\n5\n4\n3\n2\n1\n0\n");
    EXPECT_TRUE(TimerManager::shared().timers().empty());
}

TEST_F(UserNotificationCenterTest, ACountdownOfOneSecondEndsAtItsFirstFiring) {
    testing_support::CapturedStdout out;
    // With a count of 1, the first tick prints 0 and ends the notification straight away.
    auto id = center.show_notification("soon", 1, [] {});
    advance(1);
    EXPECT_FALSE(shown(id));
    EXPECT_EQ(out.text(), "0\n");
}

TEST_F(UserNotificationCenterTest, ACountdownNeedsAPositiveNumberOfSeconds) {
    // Zero and negative counts throw invalid_argument before any window or list entry is made.
    for (int seconds : {0, -1}) {
        EXPECT_THROW(center.show_notification("x", seconds, [] {}), std::invalid_argument) << seconds;
    }
    EXPECT_TRUE(center.notifications().empty());
    EXPECT_TRUE(windows->windows().empty());
}

TEST_F(UserNotificationCenterTest, AClickOnACountdownActivatesRunsTheActionOnceAndCancelsIt) {
    testing_support::CapturedStdout out;
    int clicks = 0;
    UserNotification::Id id = 0;
    // The lambda captures id by reference, so when the click runs it sees the id assigned here
    // rather than the initial 0.
    id = center.show_notification("far", 10, [&] {
        ++clicks;
        // The action runs before the notification is cancelled.
        EXPECT_EQ(windows->activation_count(), 1);
        EXPECT_TRUE(shown(id));
    });
    advance(3);
    auto window = std::static_pointer_cast<SimulatedWindow>(windows->newest_shown_window());
    // The click is accepted, runs the action once with one activation, and removes the
    // notification.
    EXPECT_TRUE(window->click());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(windows->activation_count(), 1);
    EXPECT_FALSE(shown(id));
    // The closed window refuses a second click, so the action cannot run twice.
    EXPECT_FALSE(window->click());
    advance(10);
    EXPECT_EQ(clicks, 1);
    // Three ticks were printed before the click and none after, so cancelling also stopped the
    // countdown's timer.
    EXPECT_EQ(out.text(), "9\n8\n7\n");
}

TEST_F(UserNotificationCenterTest, AClickOnASimpleNotificationActivatesAndCancelsItEarly) {
    auto id = center.show_simple_notification("done");
    advance(4);
    auto window = std::static_pointer_cast<SimulatedWindow>(windows->newest_shown_window());
    // Four seconds into its ten, a click activates the application and ends the notification
    // early.
    EXPECT_TRUE(window->click());
    EXPECT_EQ(windows->activation_count(), 1);
    EXPECT_FALSE(shown(id));
    EXPECT_TRUE(window->closed());
    // The original ten-second deadline passes with no exception, so no timer fires on the
    // cancelled notification.
    advance(10);
    EXPECT_TRUE(reported_exceptions().empty());
}

TEST_F(UserNotificationCenterTest, CancellingIsIdempotentAndIgnoresUnknownIds) {
    auto id = center.show_simple_notification("x");
    auto other = center.show_simple_notification("y");
    center.cancel_notification(id);
    center.cancel_notification(id);
    // other + 1000 was never handed out, so cancelling it must change nothing, just like the
    // repeated cancel of id.
    center.cancel_notification(other + 1000);
    ASSERT_EQ(center.notifications().size(), 1u);
    EXPECT_EQ(center.notifications()[0]->id(), other);
    // The remaining notification still expires on its own timer.
    advance(20);
    EXPECT_TRUE(center.notifications().empty());
    EXPECT_TRUE(reported_exceptions().empty());
}

TEST_F(UserNotificationCenterTest, AnEndedCenterStopsTheTimersOfItsNotifications) {
    {
        // The inner center owns one simple and one countdown notification, each with one timer in
        // the shared manager. Destroying the center must stop both.
        UserNotificationCenter local;
        local.show_simple_notification("x");
        local.show_notification("y", 5, [] {});
        EXPECT_EQ(TimerManager::shared().timers().size(), 2u);
    }
    EXPECT_TRUE(TimerManager::shared().timers().empty());
    advance(20);
    EXPECT_TRUE(reported_exceptions().empty());
}

TEST_F(UserNotificationCenterTest, WithoutItsInterfaceFileANotificationStillLivesItsTime) {
    // This Qt window system points at a folder with no interface file, so window() stays null. The
    // notification's timer still removes it after ten seconds. The fixture's destructor restores
    // the previous system.
    platform::WindowSystem::install(std::make_shared<platform::QtWindowSystem>("/nonexistent"));
    auto id = center.show_simple_notification("x");
    EXPECT_EQ(center.notifications()[0]->window(), nullptr);
    advance(10);
    EXPECT_FALSE(shown(id));
}

// shared hands back the same object on every call.
TEST_F(UserNotificationCenterTest, SharedIsOneInstance) {
    EXPECT_EQ(&UserNotificationCenter::shared(), &UserNotificationCenter::shared());
}

// The controller on its own: first click only, and nothing after dismiss.
class UserNotificationTest : public UserNotificationCenterTest {};

TEST_F(UserNotificationTest, OnlyTheFirstClickCounts) {
    int calls = 0;
    UserNotification* seen = nullptr;
    // Built alone, with a callback that takes the clicked notification.
    auto notification = std::make_shared<UserNotification>("x", [&](UserNotification& n) {
        ++calls;
        seen = &n;
    });
    EXPECT_EQ(notification->window(), nullptr);  // loaded by the first present
    notification->present();
    auto& window = static_cast<SimulatedWindow&>(*notification->window());
    EXPECT_TRUE(window.click());
    // The second click is still accepted by the window, yet the callback runs only once, and it
    // receives this very notification.
    EXPECT_TRUE(window.click());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, notification.get());
}

TEST_F(UserNotificationTest, PresentingAgainShowsTheSameWindow) {
    // A null callback is allowed. Presenting twice reuses one window, and show_count counts both
    // shows.
    auto notification = std::make_shared<UserNotification>("x", nullptr);
    notification->present();
    auto* window = notification->window();
    notification->present();
    EXPECT_EQ(notification->window(), window);
    EXPECT_EQ(static_cast<SimulatedWindow*>(window)->show_count(), 2);
}

TEST_F(UserNotificationTest, DismissClearsTheCallbackClosesAtOnceAndFadesOut) {
    int calls = 0;
    auto notification = std::make_shared<UserNotification>("x", [&](UserNotification&) { ++calls; });
    notification->present();
    auto& window = static_cast<SimulatedWindow&>(*notification->window());
    // dismiss drops the callback, closes the window at once and starts a fade to alpha 0. A click
    // delivered afterwards through _window_did_receive_click calls nothing.
    notification->dismiss();
    EXPECT_FALSE(notification->has_callback());
    EXPECT_TRUE(window.closed());
    EXPECT_EQ(window.alpha(), 0.0);
    notification->_window_did_receive_click();
    EXPECT_EQ(calls, 0);
    // Once FADE_DURATION has passed, the window is hidden and its alpha is back to 1.0.
    advance(UserNotification::FADE_DURATION);
    EXPECT_FALSE(window.visible());
    EXPECT_EQ(window.alpha(), 1.0);
}

TEST_F(UserNotificationTest, IdsAreUniqueAndNeverReused) {
    // Each notification is destroyed before the next is made, so b's id differs from a's even
    // though a no longer exists.
    auto a = std::make_shared<UserNotification>("a", nullptr)->id();
    auto b = std::make_shared<UserNotification>("b", nullptr)->id();
    EXPECT_NE(a, b);
}

}  // namespace
