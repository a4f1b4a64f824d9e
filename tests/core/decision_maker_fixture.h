/*
 * A fixture that builds a lock/unlock decision maker for one phone record on the simulated system
 * and window system, with fresh in-memory settings and the virtual clock. The constructor installs
 * both simulated systems and keeps what each install call returned. The destructor puts those
 * back. Tests call make() before anything that reads the maker, since state() and go_to()
 * dereference it. They then move the maker with signal(), silence(), the posted screen
 * notifications and clock advances. go_to() chains those steps to reach any named state of the
 * maker's table. Results are read back from the system log, the screen's request counters,
 * windows_seen and switch_offs.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "core/ios_device.h"
#include "core/lock_unlock_decision_maker.h"
#include "core/user_notification_center.h"
#include "lib/state_machine/state.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/simulated/defaults/memory_user_defaults.h"
#include "platform/simulated/system/simulated_system.h"
#include "platform/simulated/ui/simulated_window_system.h"
#include "tests/support/test_support.h"

// A decision maker for a phone record on the simulated system and window
// system, with fresh settings and the virtual clock. The simulated screen
// ignores the program's requests: the tests post the screen's notifications.
class DecisionMakerTest : public testing_support::VirtualTimeTest {
protected:
    // The system and windows members are declared before previous_system_ and previous_windows_,
    // so both already exist when these initializers pass them to install().
    DecisionMakerTest()
        : previous_system_(platform::SimulatedSystem::install(system)),
          previous_windows_(platform::WindowSystem::install(windows)),
          defaults_(std::make_shared<platform::MemoryUserDefaults>()) {
        // The tests post the screen's notifications themselves.
        system->screen().set_response(platform::SimulatedScreen::Response::ignore);
        // Each window shown or closed adds one line such as "shown " plus its "label" outlet text,
        // so tests can compare windows_seen against kCountdownText.
        windows->set_on_shown(
            [this](platform::SimulatedWindow& w) { windows_seen.push_back("shown " + w.outlet_text("label")); });
        windows->set_on_closed(
            [this](platform::SimulatedWindow& w) { windows_seen.push_back("cancelled " + w.outlet_text("label")); });
    }

    // The steps run in order: cancel notifications, drop the maker, run pending work, then restore
    // the windows and then the system, the reverse of the install order. Pending work therefore
    // still runs against the simulated systems.
    ~DecisionMakerTest() override {
        // Nothing of this test may reach the next: windows still shown hold
        // their makers.
        auto& center = UserNotificationCenter::shared();
        while (!center.notifications().empty()) center.cancel_notification(center.notifications().front()->id());
        maker.reset();
        run_pending();
        platform::WindowSystem::install(previous_windows_);
        platform::SimulatedSystem::install(previous_system_);
    }

    // Makes the maker, with a switch-off callable that counts its calls.
    void make() {
        // Each test calls this once; the switch-off callable counts its calls in switch_offs
        // instead of doing anything.
        maker = LockUnlockDecisionMaker::create(device);
        maker->set_disable_lock_unlock_block([this] { ++switch_offs; });
    }

    // Yields "none" when the machine has no current state; otherwise it yields the state's symbol
    // text, which is what go_to() compares against.
    std::string state() const {
        auto* current = maker->machine().current_state();
        return current ? current->symbol().text() : "none";
    }

    // Takes a value on the signal scale: signal(10) sets an RSSI of -90 and signal(50) sets -50,
    // since the record's signal is its RSSI plus 100.
    void signal(int value) { device->set_rssi(value - 100); }
    // Sets the record's seconds-without-report counter directly, without waiting on the clock.
    void silence(int seconds) { device->set_timeout(seconds); }
    static void screen_locked() {
        platform::DistributedNotificationCenter::default_center().post(
            LockUnlockDecisionMaker::SCREEN_LOCKED_NOTIFICATION);
    }
    static void screen_unlocked() {
        platform::DistributedNotificationCenter::default_center().post(
            LockUnlockDecisionMaker::SCREEN_UNLOCKED_NOTIFICATION);
    }

    std::vector<std::string> log() const {
        return {system->system_log().lines().begin(), system->system_log().lines().end()};
    }
    bool logged(const std::string& line) const {
        for (const auto& l : system->system_log().lines()) {
            if (l == line) return true;
        }
        return false;
    }

    // Counts of requests the simulated screen received, which it records even though it ignores
    // them.
    std::size_t lock_requests() { return system->screen().lock_requests(); }
    std::size_t display_wakes() { return system->screen().display_wakes(); }

    // Drives a fresh maker from `unlocked` to `target` along the table.
    void go_to(const std::string& target) {
        // Each target first reaches the state before it and then applies one event. For example,
        // "locked" runs signal(10) to reach prelocked, waits 2 s to reach locking, then posts the
        // screen-locked notification. "unlocked" needs no step, since a fresh maker starts there.
        if (target == "unlocked") {
        } else if (target == "prelocked") {
            signal(10);
        } else if (target == "locking") {
            go_to("prelocked");
            advance(2);
        } else if (target == "user_locked") {
            screen_locked();
        } else if (target == "locked") {
            go_to("locking");
            screen_locked();
        } else if (target == "force_unlocking") {
            // Unlock-on-signal is switched on before the screen locks, so the strong signal(50)
            // that follows leads to force_unlocking.
            Configuration::set_unlock_on_signal(true);
            go_to("user_locked");
            signal(50);
        } else if (target == "force_unlock_failed") {
            go_to("force_unlocking");
            // Ten seconds with no screen change turns a force unlock into force_unlock_failed;
            // steps 109 and 121 use the same wait.
            advance(10);
        } else if (target == "unlocking") {
            Configuration::set_unlock_on_signal(true);
            go_to("locked");
            signal(50);
        } else if (target == "unlock_failed") {
            go_to("unlocking");
            advance(10);
        } else if (target == "user_unlocked") {
            go_to("locked");
            screen_unlocked();
        } else if (target == "delayed_force_locking") {
            go_to("user_unlocked");
            signal(10);
        } else if (target == "delayed_lock_cancelled") {
            go_to("delayed_force_locking");
            signal(50);
        } else if (target == "died") {
            go_to("locking");
            advance(10);
        }
        // ASSERT_EQ in a helper returns only from this call, so every recursive step checks the
        // state it reached.
        ASSERT_EQ(state(), target);
    }

    // The text the tests expect in the label of the lock countdown window.
    static constexpr const char* kCountdownText =
        "Your device is too far. Your computer will be locked. Click to disable.";

    std::shared_ptr<platform::SimulatedSystem> system = std::make_shared<platform::SimulatedSystem>();
    std::shared_ptr<platform::SimulatedWindowSystem> windows = std::make_shared<platform::SimulatedWindowSystem>();
    std::shared_ptr<IOSDevice> device = std::make_shared<IOSDevice>();
    // Stays empty until make() runs.
    std::shared_ptr<LockUnlockDecisionMaker> maker;
    std::vector<std::string> windows_seen;
    int switch_offs = 0;

private:
    std::shared_ptr<platform::SimulatedSystem> previous_system_;
    std::shared_ptr<platform::WindowSystem> previous_windows_;
    // Holds the fresh in-memory settings for this fixture's lifetime.
    platform::ScopedUserDefaults defaults_;
};
