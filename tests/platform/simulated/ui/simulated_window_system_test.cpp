/*
 * Tests the simulated window system on a virtual clock. It is built from a screen size, a status
 * bar thickness and the size new windows get, loads windows by interface name, and reports showing
 * and closing through callbacks. Windows take clicks only while on screen, exceptions from click
 * handlers go to reported_exceptions, and alpha animations complete after their duration on the
 * clock.
 */
#include "platform/simulated/ui/simulated_window_system.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/test_support.h"

namespace {

using platform::SimulatedWindow;
using platform::SimulatedWindowSystem;

class SimulatedWindowSystemTest : public testing_support::VirtualTimeTest {
protected:
    std::shared_ptr<SimulatedWindow> load(const std::string& name = "Panel") {
        // load_window returns a base-class pointer, and the cast relies on this system creating
        // SimulatedWindow objects.
        return std::static_pointer_cast<SimulatedWindow>(system.load_window(name));
    }

    SimulatedWindowSystem system{{1000, 700}, 24, {200, 50}};
};

TEST_F(SimulatedWindowSystemTest, ReportsItsScreenAndStatusBar) {
    EXPECT_EQ(system.main_screen_size().width, 1000);
    EXPECT_EQ(system.main_screen_size().height, 700);
    EXPECT_EQ(system.status_bar_thickness(), 24);
    system.set_status_bar_thickness(0);
    EXPECT_EQ(system.status_bar_thickness(), 0);
}

TEST_F(SimulatedWindowSystemTest, WindowsStartHiddenWithTheirSizeAndKeepOutletTexts) {
    auto window = load("UserNotification");
    EXPECT_EQ(window->interface_name(), "UserNotification");
    EXPECT_FALSE(window->visible());
    EXPECT_EQ(window->frame_size().width, 200);
    EXPECT_EQ(window->alpha(), 1.0);
    EXPECT_EQ(window->outlet_text("label"), "");
    window->set_outlet_text("label", "hello\n3");
    EXPECT_EQ(window->outlet_text("label"), "hello\n3");
}

// Closing is one-way: a second close and a later show are ignored and announce nothing. windows()
// drops the window once the test's last pointer is reset, which also clears newest_shown_window.
TEST_F(SimulatedWindowSystemTest, ShowingAndClosingAreAnnouncedAndTheNewestShownIsKnown) {
    std::vector<std::string> events;
    system.set_on_shown([&](SimulatedWindow& w) { events.push_back("shown " + w.outlet_text("label")); });
    system.set_on_closed([&](SimulatedWindow& w) { events.push_back("closed " + w.outlet_text("label")); });
    auto first = load();
    auto second = load();
    first->set_outlet_text("label", "one");
    second->set_outlet_text("label", "two");
    first->show();
    second->show();
    EXPECT_EQ(system.newest_shown_window(), second);
    second->close();
    second->close();
    second->show();  // a closed window stays closed
    EXPECT_FALSE(second->visible());
    EXPECT_EQ(events, (std::vector<std::string>{"shown one", "shown two", "closed two"}));
    EXPECT_EQ(system.windows().size(), 2u);
    second.reset();
    EXPECT_EQ(system.windows().size(), 1u);
    EXPECT_EQ(system.newest_shown_window(), nullptr);
}

// click reports whether the handler was reached. order_out hides a window without closing it, so a
// later show makes it clickable again, but after close no click gets through.
TEST_F(SimulatedWindowSystemTest, OnlyAWindowOnScreenTakesClicks) {
    auto window = load();
    int clicks = 0;
    window->set_mouse_down_handler([&] { ++clicks; });
    EXPECT_FALSE(window->click());
    window->show();
    EXPECT_TRUE(window->click());
    window->order_out();
    EXPECT_FALSE(window->click());
    window->show();
    window->close();
    EXPECT_FALSE(window->click());
    EXPECT_EQ(clicks, 1);
}

// The handler releases the only outside pointer; click still returns true, and afterwards the weak
// pointer has expired.
TEST_F(SimulatedWindowSystemTest, AClickHandlerMayDropItsWindow) {
    auto window = load();
    window->show();
    std::weak_ptr<SimulatedWindow> weak = window;
    window->set_mouse_down_handler([&] { window.reset(); });
    EXPECT_TRUE(weak.lock()->click());
    EXPECT_TRUE(weak.expired());
}

TEST_F(SimulatedWindowSystemTest, WhatAClickHandlerThrowsIsReportedNotPassedOn) {
    auto window = load();
    window->show();
    window->set_mouse_down_handler([] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(window->click());
    ASSERT_EQ(reported_exceptions().size(), 1u);
    EXPECT_EQ(reported_exceptions()[0], "Uncaught exception in window click: boom");
}

// The target alpha is set at once and only the completion waits: nothing at 0.29 seconds, one
// completion by 0.31.
TEST_F(SimulatedWindowSystemTest, AnAlphaAnimationCompletesOnTheClockAfterItsDuration) {
    auto window = load();
    int completions = 0;
    window->animate_alpha(0.0, 0.3, [&] { ++completions; });
    EXPECT_EQ(window->alpha(), 0.0);
    EXPECT_EQ(window->last_animation_seconds(), 0.3);
    advance(0.29);
    EXPECT_EQ(completions, 0);
    advance(0.02);
    EXPECT_EQ(completions, 1);
}

TEST_F(SimulatedWindowSystemTest, CountsActivations) {
    EXPECT_EQ(system.activation_count(), 0);
    system.activate_ignoring_other_apps(true);
    system.activate_ignoring_other_apps(true);
    EXPECT_EQ(system.activation_count(), 2);
}

// install returns the window system it replaced, so putting that one back returns the one just
// installed.
TEST(WindowSystemTest, InstallReturnsThePreviousSystem) {
    auto mine = std::make_shared<SimulatedWindowSystem>();
    auto previous = platform::WindowSystem::install(mine);
    EXPECT_EQ(&platform::WindowSystem::shared(), mine.get());
    EXPECT_EQ(platform::WindowSystem::install(previous), mine);
}

}  // namespace
