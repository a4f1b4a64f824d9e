/*
 * Tests LockUnlockDecisionMaker through the DecisionMakerTest fixture. make() builds a maker for
 * the fixture's device record. Helpers such as signal, silence, screen_locked, go_to and advance
 * drive it on virtual time, while the simulated system records log lines, lock requests,
 * keystrokes, activities and windows. The tests cover the machine's construction, threshold checks
 * made at each decision, battery events, stop(), the switch-off callable, swapping the record, the
 * unlock keystrokes, destruction and the class-level machine. Looping tests call maker.reset() and
 * run_pending() before make(), so each case starts on a fresh machine.
 */
#include "core/lock_unlock_decision_maker.h"

#include <gtest/gtest.h>

#include "lib/state_machine/transition_definition_dsl.h"
#include "tests/core/decision_maker_fixture.h"

namespace {

using namespace platform::literals;

// Symbol texts of the machine's states, in the order states() yields them.
std::vector<std::string> state_names(const StateMachine::Base& machine) {
    std::vector<std::string> names;
    for (auto* state : machine.states()) names.push_back(state->symbol().text());
    return names;
}

// waiting_for_start is listed first even though a started maker is found in unlocked.
const std::vector<std::string> kCreationOrder = {"waiting_for_start",
                                                 "unlocked",
                                                 "prelocked",
                                                 "locking",
                                                 "user_locked",
                                                 "locked",
                                                 "died",
                                                 "force_unlocking",
                                                 "force_unlock_failed",
                                                 "user_unlocked",
                                                 "unlocking",
                                                 "unlock_failed",
                                                 "delayed_force_locking",
                                                 "delayed_lock_cancelled"};

TEST_F(DecisionMakerTest, StartsUnlockedObservingTheRecordWithAnActivityBegun) {
    make();
    EXPECT_EQ(state(), "unlocked");
    EXPECT_EQ(maker->machine().name(), "State machine");
    EXPECT_TRUE(maker->machine().verbose());
    EXPECT_EQ(state_names(maker->machine()), kCreationOrder);
    for (const char* key : {"rssi", "timeout", "charge"})
        EXPECT_EQ(device->observable().observer_count(key), 1u) << key;
    ASSERT_EQ(system->process_activity().activities().size(), 1u);
    const auto& activity = system->process_activity().activities()[0];
    // The exact options value the maker passes when it begins its process activity.
    EXPECT_EQ(activity.options, 16777215u);
    EXPECT_EQ(activity.reason, "Tarnwick");
    EXPECT_FALSE(activity.ended);
    // The maker keeps the token of the activity it began, which lets stop() and destruction end
    // it.
    EXPECT_EQ(maker->activity(), activity.token);
    EXPECT_EQ(system->screen_controls().followers(), 1u);
    EXPECT_EQ(log(), std::vector<std::string>{"State machine unlocked after start."});
}

TEST_F(DecisionMakerTest, EveryLineOfTheMachineGoesToTheSystemLog) {
    make();
    // A signal of 10 is low: unlocked moves to prelocked and arms a 2-second timeout. After 2
    // seconds, prelocked moves to locking, which arms a 10-second timeout toward died. Each
    // transition's bookkeeping lines come before its state line.
    signal(10);
    advance(2);
    EXPECT_EQ(log(), (std::vector<std::string>{"State machine unlocked after start.", "Removed as observer",
                                               "Starting timeout -> locking, after 2",
                                               "State machine prelocked after low_signal.", "Timeout!", "Timer unarmed",
                                               "Removed as observer", "Starting timeout -> died, after 10",
                                               "State machine locking after 2 seconds of prelocked (timeout)."}));
}

TEST_F(DecisionMakerTest, AMachineThatIsNotVerboseWritesNothingAndTextsAreNeverFormats) {
    // After this, a second machine's lines reach the same system log only when that machine is
    // verbose.
    make();  // its unit replaces the hook of every machine
    auto lines = system->system_log().lines().size();
    StateMachine::Base quiet(platform::OptionMap{{"start_state"_sym, "a"_sym}});
    quiet.start();
    EXPECT_EQ(system->system_log().lines().size(), lines);
    StateMachine::Base loud(
        platform::OptionMap{{"start_state"_sym, "a"_sym}, {"name"_sym, "100% %s %n"}, {"verbose"_sym, true}});
    loud.start();
    EXPECT_EQ(system->system_log().lines().back(), "100% %s %n a after start.");
}

// A signal equal to the threshold is high; a timeout equal to the maximum is low.
TEST_F(DecisionMakerTest, ThresholdsAreReadAtEachDecision) {
    Configuration::set_lock_on_timeout(true);
    make();
    struct Case {
        int threshold;
        int signal;
        bool high;
    };
    // The threshold is changed before each signal, so a stale cached threshold would give the
    // wrong answer. A signal of 25 against 25 is high, and 24 is low.
    for (Case c : {Case{25, 25, true}, Case{25, 24, false}, Case{30, 29, false}, Case{30, 30, true}}) {
        Configuration::set_threshold(c.threshold);
        signal(c.signal);
        EXPECT_EQ(maker->_high_signal(), c.high) << c.threshold << " " << c.signal;
    }
    struct Silence {
        int max_timeout;
        int seconds;
        bool high;
    };
    // Against a maximum of 15, 15 seconds of silence is still low and 16 is high; the same
    // boundary holds at 5.
    for (Silence c : {Silence{15, 15, false}, Silence{15, 16, true}, Silence{5, 5, false}, Silence{5, 6, true}}) {
        Configuration::set_max_timeout(c.max_timeout);
        silence(c.seconds);
        EXPECT_EQ(maker->_high_timeout(), c.high) << c.max_timeout << " " << c.seconds;
    }
}

TEST_F(DecisionMakerTest, ASignalAtTheThresholdWithinTwoSecondsKeepsTheScreenUnlocked) {
    make();
    // 24 is below the default threshold of 25, so the screen heads to prelocked with a 2-second
    // grace.
    signal(24);
    EXPECT_EQ(state(), "prelocked");
    advance(1.9);
    // Reaching the threshold 0.1 seconds before the grace ends returns to unlocked, and the armed
    // timeout must not lock later.
    signal(25);
    EXPECT_EQ(state(), "unlocked");
    advance(10);
    EXPECT_EQ(lock_requests(), 0u);
}

TEST_F(DecisionMakerTest, ALongSilenceLocksAtOnceWithoutGrace) {
    Configuration::set_lock_on_timeout(true);
    make();
    // 15 seconds equals the default maximum, so it is low and nothing happens; 16 locks straight
    // from unlocked, with no prelocked step.
    silence(15);
    EXPECT_EQ(state(), "unlocked");
    silence(16);
    EXPECT_EQ(state(), "locking");
    EXPECT_EQ(lock_requests(), 1u);
}

TEST_F(DecisionMakerTest, CanCancelTheCountdownOnALowTimeoutOnlyWhenTheSignalAllows) {
    make();
    struct Case {
        bool lock_on_signal;
        int signal;
        bool can;
    };
    // With lock_on_signal set, cancelling needs a high signal (30 yes, 10 no). Without it,
    // cancelling is allowed at any signal.
    for (Case c : {Case{true, 30, true}, Case{true, 10, false}, Case{false, 10, true}, Case{false, 30, true}}) {
        Configuration::set_lock_on_signal(c.lock_on_signal);
        signal(c.signal);
        EXPECT_EQ(maker->_can_cancel_delayed_notification_on_low_timeout(), c.can);
    }
}

TEST_F(DecisionMakerTest, ChargeChangesSendBatteryEventsThatChangeNothing) {
    make();
    // Each target gets a fresh maker; a drop to 5 and a rise to 50 must neither move the machine
    // nor write even a refusal line.
    for (const char* target : {"unlocked", "prelocked", "locked", "delayed_force_locking"}) {
        maker.reset();
        run_pending();
        make();
        go_to(target);
        auto lines = system->system_log().lines().size();
        device->set_charge(5);
        device->set_charge(50);
        EXPECT_EQ(state(), target);
        EXPECT_EQ(system->system_log().lines().size(), lines) << target;
    }
}

// Which battery event a change sends depends on the charge before it.
TEST_F(DecisionMakerTest, TheChargeBeforeTheChangeDecidesTheBatteryEvent) {
    make();
    maker->machine().when("unlocked"_sym, [](StateMachine::State::TransitionDefinitionDSL& state) {
        state.transition_to("locked"_sym, {{"on"_sym, "low_battery"_sym}});
        state.transition_to("user_locked"_sym, {{"on"_sym, "high_battery"_sym}});
    });
    struct Case {
        int before;
        int after;
        const char* state;
    };
    // The cases show that a previous charge of 0, 5 or 9 sends low_battery, and -1, 10 or 80 sends
    // high_battery, whatever the new charge is.
    for (Case c : {Case{-1, 5, "user_locked"}, Case{5, 50, "locked"}, Case{9, 9, "locked"}, Case{0, 80, "locked"},
                   Case{10, 3, "user_locked"}, Case{80, 3, "user_locked"}}) {
        device->set_charge(c.before);
        // Back into unlocked, so that the battery handlers are armed.
        maker->machine().current_state()->exit();
        // The state is entered directly, without a transition, so the test-only battery
        // transitions of unlocked apply to the next change.
        maker->machine().state("unlocked"_sym).enter();
        device->set_charge(c.after);
        EXPECT_EQ(state(), c.state) << c.before << " -> " << c.after;
    }
}

TEST_F(DecisionMakerTest, ScreenLockedDuringTheCountdownChangesNothingAndTheCountdownStillLocks) {
    make();
    go_to("delayed_force_locking");
    auto lines = system->system_log().lines().size();
    // Not even a refusal line is written, so the countdown state has no handler for the
    // screen-lock notification.
    screen_locked();
    EXPECT_EQ(state(), "delayed_force_locking");
    EXPECT_EQ(system->system_log().lines().size(), lines);
    advance(10);
    EXPECT_EQ(state(), "locking");
    EXPECT_EQ(lock_requests(), 2u);  // the first lock led to `locked` on the way here
}

TEST_F(DecisionMakerTest, StopInAnyStateLeavesItAndCancelsItsTriggers) {
    // Covers every state that holds triggers or timers. unlock_on_signal is turned off before each
    // make(), so the setting is known while go_to drives there.
    for (const char* target : {"prelocked", "locking", "user_locked", "force_unlocking", "unlocking", "user_unlocked",
                               "delayed_force_locking", "delayed_lock_cancelled", "unlock_failed"}) {
        maker.reset();
        run_pending();
        Configuration::set_unlock_on_signal(false);
        make();
        go_to(target);
        auto locks = lock_requests();
        // stop() must leave the current state, end the activity, drop the screen-controls follower
        // and every record observer.
        maker->stop();
        EXPECT_EQ(maker->machine().current_state(), nullptr) << target;
        EXPECT_FALSE(maker->activity().has_value());
        EXPECT_EQ(system->screen_controls().followers(), 0u) << target;
        for (const char* key : {"rssi", "timeout", "charge"}) EXPECT_EQ(device->observable().observer_count(key), 0u);
        auto lines = system->system_log().lines().size();
        // After stop() no input, timer or elapsed time may log, lock or switch off.
        screen_locked();
        screen_unlocked();
        signal(10);
        signal(60);
        silence(99);
        advance(30);
        EXPECT_EQ(system->system_log().lines().size(), lines) << target;
        EXPECT_EQ(lock_requests(), locks);
        EXPECT_EQ(switch_offs, 0);
    }
    // Every maker created in the loop has ended its activity.
    EXPECT_EQ(system->process_activity().running_count(), 0u);
}

TEST_F(DecisionMakerTest, ACountdownShownWhenStoppedStaysUntilItsEndAndItsClickOnlyActivates) {
    make();
    go_to("delayed_force_locking");
    maker->stop();
    // The countdown window already shown when stop() runs is left open.
    auto window = windows->newest_shown_window();
    advance(3);
    EXPECT_TRUE(window->visible());
    // The click only activates the application once; with the machine stopped, nothing transitions
    // to died and nothing switches off.
    EXPECT_TRUE(window->click());
    EXPECT_EQ(windows->activation_count(), 1);
    EXPECT_EQ(switch_offs, 0);
    EXPECT_EQ(maker->machine().current_state(), nullptr);
    EXPECT_TRUE(window->closed());
}

TEST_F(DecisionMakerTest, ACountdownNotClickedEndsOnItsOwnAfterStop) {
    make();
    go_to("delayed_force_locking");
    maker->stop();
    windows_seen.clear();
    advance(10);
    // The window still counts down to 0 and is cancelled.
    EXPECT_EQ(windows_seen, std::vector<std::string>{"cancelled " + std::string(kCountdownText) + "\n0"});
    // Only the lock made on the way into the countdown is counted; compare the two locks when the
    // countdown runs out on a live machine.
    EXPECT_EQ(lock_requests(), 1u);
}

// The switch-off callable stops and drops the maker from inside the
// transition into `died`, whatever led there.
TEST_F(DecisionMakerTest, TheSwitchOffMayStopAndDropTheMakerFromInsideDied) {
    // The three routes into died: a lock not confirmed within 10 seconds, a click on the
    // countdown, and a screen unlock after a failed unlock.
    for (const char* path : {"lock not confirmed", "click", "unlock failed"}) {
        make();
        std::weak_ptr<LockUnlockDecisionMaker> weak = maker;
        int calls = 0;
        // The callable stops the maker, clears itself and drops the fixture's only strong
        // reference while the maker is still inside the transition.
        maker->set_disable_lock_unlock_block([this, &calls] {
            ++calls;
            maker->stop();
            maker->set_disable_lock_unlock_block(nullptr);
            maker.reset();
        });
        testing_support::CapturedStdout out;
        if (std::string(path) == "lock not confirmed") {
            go_to("locking");
            advance(10);
        } else if (std::string(path) == "click") {
            go_to("delayed_force_locking");
            ASSERT_TRUE(windows->newest_shown_window()->click());
        } else {
            go_to("unlock_failed");
            screen_unlocked();
        }
        EXPECT_EQ(calls, 1) << path;
        EXPECT_EQ(maker, nullptr);
        run_pending();
        // The maker is gone once pending work has run, with its destructor line printed and no
        // exception reported.
        EXPECT_TRUE(weak.expired()) << path;
        EXPECT_NE(out.text().find("LockUnlockDecisionMaker deallocating\n"), std::string::npos);
        EXPECT_TRUE(reported_exceptions().empty());
        // Applies to the next path's make(); the loop's last setting is never used.
        Configuration::set_unlock_on_signal(false);
    }
    EXPECT_EQ(system->process_activity().running_count(), 0u);
}

TEST_F(DecisionMakerTest, WithoutASwitchOffCallableDiedDoesNothingMore) {
    make();
    // With the callable removed, entering died must not switch off, and no timer moves the machine
    // later.
    maker->set_disable_lock_unlock_block(nullptr);
    go_to("died");
    EXPECT_EQ(switch_offs, 0);
    advance(30);
    EXPECT_EQ(state(), "died");
}

TEST_F(DecisionMakerTest, UpdateDeviceKeepsTheStateAndListensToTheNewRecordOnly) {
    Configuration::set_unlock_on_signal(true);
    make();
    go_to("locked");
    auto replacement = std::make_shared<IOSDevice>();
    // The new record is observed and the old one released, without leaving or re-entering the
    // locked state.
    maker->update_device(replacement);
    EXPECT_EQ(state(), "locked");
    EXPECT_EQ(maker->device(), replacement);
    EXPECT_EQ(device->observable().observer_count("rssi"), 0u);
    EXPECT_EQ(replacement->observable().observer_count("rssi"), 1u);
    auto lines = system->system_log().lines().size();
    // The fixture's signal() still feeds the old record, which must now be ignored without even a
    // log line.
    signal(60);  // the old record
    EXPECT_EQ(state(), "locked");
    EXPECT_EQ(system->system_log().lines().size(), lines);
    // With unlock_on_signal on, this reading on the new record counts as a high signal and starts
    // unlocking.
    replacement->set_rssi(-40);
    EXPECT_EQ(state(), "unlocking");
}

TEST_F(DecisionMakerTest, UpdateDeviceKeepsArmedTimers) {
    make();
    go_to("prelocked");
    advance(1);
    // The 2-second prelocked timeout armed before the swap still fires one second after it.
    maker->update_device(std::make_shared<IOSDevice>());
    advance(1);
    EXPECT_EQ(state(), "locking");
}

TEST_F(DecisionMakerTest, TheUnlockTypesTheStoredPasswordOrOnlyReturn) {
    struct Case {
        std::optional<std::string> stored;
        std::size_t typed;
    };
    // A missing password and an empty one both type zero characters. "s3cr\"t" is six characters,
    // since the escaped quote counts once.
    for (const Case& c : {Case{std::nullopt, 0}, Case{"", 0}, Case{"s3cr\"t", 6}}) {
        if (c.stored) {
            system->keychain().store_item("com.velmora.Tarnwick", "", *c.stored);
        }
        Configuration::set_unlock_on_signal(true);
        maker.reset();
        run_pending();
        make();
        go_to("locked");
        std::size_t before = system->screen().keystrokes().size();
        signal(60);
        advance(0.5);
        const auto& keys = system->screen().keystrokes();
        // Each unlock types exactly two keystrokes: the password text, then return.
        ASSERT_EQ(keys.size(), before + 2);
        EXPECT_EQ(keys[before].kind, platform::SimulatedScreen::Keystroke::Kind::text);
        EXPECT_EQ(keys[before].length, c.typed);
        EXPECT_EQ(keys[before + 1].kind, platform::SimulatedScreen::Keystroke::Kind::return_key);
    }
}

TEST_F(DecisionMakerTest, DestructionWritesItsLineAndEndsAnActivityStillRunning) {
    make();
    testing_support::CapturedStdout out;
    maker.reset();
    // Destroying the maker prints exactly one line and ends the activity it began.
    EXPECT_EQ(out.text(), "LockUnlockDecisionMaker deallocating\n");
    EXPECT_EQ(system->process_activity().running_count(), 0u);
}

TEST_F(DecisionMakerTest, TheClassLevelMachineIsStartedForABlankRecordAndKeepsItsMaker) {
    testing_support::CapturedStdout out;
    auto machine = LockUnlockDecisionMaker::fsm();
    ASSERT_NE(machine, nullptr);
    EXPECT_EQ(machine->current_state()->symbol().text(), "unlocked");
    // One running activity: the one begun by the maker behind the class-level machine.
    EXPECT_EQ(state_names(*machine), kCreationOrder);
    EXPECT_EQ(system->process_activity().running_count(), 1u);
    // Its states hold their transitions: unlocked files its three under two trigger keys.
    EXPECT_EQ(machine->state("unlocked"_sym).transition_map().size(), 2u);
    // Releasing the machine destroys its maker, so the machine holds the maker alive.
    machine.reset();
    EXPECT_EQ(out.text(), "LockUnlockDecisionMaker deallocating\n");
}

TEST_F(DecisionMakerTest, ARecordIsRequired) {
    // The maker cannot be created without a record.
    EXPECT_THROW(LockUnlockDecisionMaker::create(nullptr), std::invalid_argument);
}

}  // namespace
