/*
 * Tests timed transitions in the state machine engine on virtual time. A transition with an
 * "after" option arms a timer when its source state is entered and fires after that many seconds.
 * Leaving the state, stopping the machine or destroying it cancels the timer. The TimedMachine
 * fixture builds a three-state machine and keeps the TimedTransition it registers, so tests can
 * read that timer's leeway and deadline. Tests drive time with advance and check the logged lines,
 * the current state, the clock's count of scheduled callbacks and the exceptions reported at the
 * run loop boundary.
 */
#include "lib/state_machine/timed_transition.h"

#include <thread>

#include "platform/runtime/dispatch_queue.h"
#include "tests/lib/state_machine/engine_test.h"

using namespace platform::literals;
using engine_test::Definition;
using engine_test::Lines;
using platform::make_proc;
using platform::OptionMap;
using platform::Value;
using StateMachine::Base;
using StateMachine::TimedTransition;

namespace {

// prelocked --after 2--> locking; prelocked --high--> unlocked --low--> prelocked
class TimedMachine : public engine_test::EngineTest {
protected:
    // The constructor registers no states, so define must run before any event is sent.
    TimedMachine() : machine(make_machine({{"start_state"_sym, "unlocked"_sym}})) {}

    // The timeout options default to a two-second delay, so tests can pass other "after" and
    // "leeway" pairs. The take_lines call at the end discards the start-up lines, so a test's
    // first take_lines holds only what its own events logged.
    void define(OptionMap timeout_options = {{"after"_sym, 2}}) {
        machine->when("unlocked"_sym, [](Definition& d) { d.transition_to("prelocked"_sym, {{"on"_sym, "low"_sym}}); });
        machine->when("prelocked"_sym, [&](Definition& d) {
            d.transition_to("unlocked"_sym, {{"on"_sym, "high"_sym}});
            // transition_to returns a list, and its first element is the timed transition. Keeping
            // it lets tests inspect the same object the machine arms. The lambda captures by
            // reference because it writes the fixture's timeout field.
            timeout = std::static_pointer_cast<TimedTransition>(d.transition_to("locking"_sym, timeout_options)[0]);
        });
        machine->start();
        take_lines();
    }

    // The fixture owns the machine, so replacing or resetting this pointer destroys it and cancels
    // its pending timers.
    std::unique_ptr<Base> machine;
    // Shared with the machine, so it stays readable after the timer has fired or been dropped.
    std::shared_ptr<TimedTransition> timeout;
};

}  // namespace

TEST_F(TimedMachine, ATimeoutFiresAfterItsSeconds) {
    define();
    machine->event("low"_sym);
    // Entering prelocked logs the timer start before the state change.
    EXPECT_EQ(take_lines(), (Lines{"Starting timeout -> locking, after 2", "State machine prelocked after low."}));
    // 1.999 s is just short of the 2 s deadline, so nothing changes. The further 0.001 s reaches
    // exactly 2 s and fires, so the deadline is inclusive.
    advance(1.999);
    EXPECT_EQ(current_name(*machine), "prelocked");
    EXPECT_TRUE(take_lines().empty());
    advance(0.001);
    EXPECT_EQ(current_name(*machine), "locking");
    // Firing logs "Timeout!", then disarms the timer, then reports the change with the delay as
    // written in the option.
    EXPECT_EQ(take_lines(), (Lines{"Timeout!", "Timer unarmed",
                                   "State machine locking after 2 seconds of prelocked "
                                   "(timeout)."}));
}

TEST_F(TimedMachine, LeavingBeforeTheDeadlineCancelsTheTimer) {
    define();
    machine->event("low"_sym);
    advance(1);
    // Leaving at 1 s disarms the timer before the transition is logged. The 10 s advance shows no
    // late firing, and a scheduled count of 0 shows the callback was removed from the clock, not
    // merely ignored.
    machine->event("high"_sym);
    advance(10);
    EXPECT_EQ(current_name(*machine), "unlocked");
    EXPECT_EQ(take_lines(), (Lines{"Starting timeout -> locking, after 2", "State machine prelocked after low.",
                                   "Timer unarmed", "State machine unlocked after high."}));
    EXPECT_EQ(clock().scheduled_count(), 0u);
}

TEST_F(TimedMachine, EachEntryStartsANewCount) {
    define();
    machine->event("low"_sym);
    advance(1.5);
    machine->event("high"_sym);
    machine->event("low"_sym);
    // Re-entry at 1.5 s restarts the count, so the deadline moves from 2 s to 3.5 s. The state
    // holds at 2.5 s and 3.49 s and changes only at 3.5 s.
    advance(1);  // 2.5 s after the first entry, 1 s after the second
    EXPECT_EQ(current_name(*machine), "prelocked");
    advance(0.99);
    EXPECT_EQ(current_name(*machine), "prelocked");
    advance(0.01);
    EXPECT_EQ(current_name(*machine), "locking");
}

TEST_F(TimedMachine, AnInternalTransitionKeepsTheTimerRunning) {
    define();
    // Adds a self-transition on tick marked internal, so the machine does not exit and re-enter
    // prelocked.
    machine->when("prelocked"_sym, [](Definition& d) {
        d.transition_to("prelocked"_sym, {{"on"_sym, "tick"_sym}, {"internal"_sym, true}});
    });
    machine->event("low"_sym);
    advance(1);
    machine->event("tick"_sym);
    // The timer is armed at 0 s and tick arrives at 1 s. Firing at 2 s shows tick did not re-arm
    // it; a re-arm would have moved the deadline to 3 s.
    advance(1);
    EXPECT_EQ(current_name(*machine), "locking");
}

TEST_F(TimedMachine, LeewayAndRealSeconds) {
    struct Case {
        OptionMap options;
        double leeway;
        const char* starting;
        const char* line;
    };
    // An omitted or null leeway yields 0.001, while an explicit 0.25 is kept. The log repeats
    // "after" in its written form, so 2.0 prints as "2.0" and 0.5 as "0.5".
    const Case cases[] = {
        {{{"after"_sym, 2}},
         0.001,
         "Starting timeout -> locking, after 2",
         "State machine locking after 2 seconds of prelocked (timeout)."},
        {{{"after"_sym, 0.5}, {"leeway"_sym, std::nullopt}},
         0.001,
         "Starting timeout -> locking, after 0.5",
         "State machine locking after 0.5 seconds of prelocked (timeout)."},
        {{{"after"_sym, 2.0}, {"leeway"_sym, 0.25}},
         0.25,
         "Starting timeout -> locking, after 2.0",
         "State machine locking after 2.0 seconds of prelocked (timeout)."},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh machine starting in unlocked. Destroying the previous machine
        // cancels any timer it left.
        machine = make_machine({{"start_state"_sym, "unlocked"_sym}});
        define(c.options);
        machine->event("low"_sym);
        ASSERT_TRUE(timeout->timer());
        EXPECT_DOUBLE_EQ(timeout->timer()->leeway(), c.leeway);
        // The deadline is the arming time plus "after", for example now + 0.5 in the second case.
        EXPECT_EQ(timeout->timer()->deadline(), clock().now() + c.options.get("after"_sym).as_number());
        // Two seconds covers every case's delay. The five lines are the timer start, prelocked,
        // "Timeout!", "Timer unarmed" and locking.
        advance(2);
        Lines lines = take_lines();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], c.starting);
        EXPECT_EQ(lines[4], c.line);
        // After firing, the transition no longer holds a timer.
        EXPECT_FALSE(timeout->timer());
    }
}

TEST_F(TimedMachine, ANegativeLeewayIsRefusedWhenArmed) {
    // The negative leeway is accepted when defined. It throws only when entering prelocked arms
    // the timer, and that throw comes out of event.
    define({{"after"_sym, 2}, {"leeway"_sym, -1}});
    EXPECT_THROW(machine->event("low"_sym), std::invalid_argument);
}

TEST_F(TimedMachine, ErrorsInATimeoutReachTheRunLoopBoundary) {
    // Registering this before define gives prelocked two timed transitions with the same 2 s
    // delay. When each timer fires, the engine cannot choose between them. So both report an
    // exception instead of propagating it, and no transition happens.
    machine->when("prelocked"_sym, [](Definition& d) { d.transition_to("elsewhere"_sym, {{"after"_sym, 2}}); });
    define();
    machine->event("low"_sym);
    advance(2);
    // Each of the two transitions armed its own timer; both fail.
    ASSERT_EQ(reported_exceptions().size(), 2u);
    for (const auto& line : reported_exceptions())
        EXPECT_NE(line.find("Not sure which transition to trigger when prelocked while"), std::string::npos);
    EXPECT_EQ(current_name(*machine), "prelocked");
}

TEST_F(TimedMachine, StoppingOrDroppingTheMachineCancelsItsTimers) {
    define();
    machine->event("low"_sym);
    // stop_and_cleanup removes the armed timer from the clock.
    machine->stop_and_cleanup();
    EXPECT_EQ(clock().scheduled_count(), 0u);

    machine = make_machine({{"start_state"_sym, "unlocked"_sym}});
    define();
    machine->event("low"_sym);
    EXPECT_EQ(clock().scheduled_count(), 1u);
    // Dropping the machine without stopping it must also cancel its timer. Advancing past the
    // deadline then shows no callback runs against the destroyed machine.
    machine.reset();
    EXPECT_EQ(clock().scheduled_count(), 0u);
    advance(5);
    EXPECT_TRUE(reported_exceptions().empty());
}

TEST_F(TimedMachine, ATimeoutRunsOnTheMachinesQueue) {
    // The machine is started on this serial queue, so its timer fires there as well.
    auto queue = platform::DispatchQueue::create_serial("com.example.machine");
    std::string action_label;
    std::thread::id action_thread;
    machine->when("unlocked"_sym, [&](Definition& d) {
        d.transition_to("locking"_sym, {{"after"_sym, 1}, {"action"_sym, make_proc([&] {
                                                               action_label = platform::DispatchQueue::current_label();
                                                               action_thread = std::this_thread::get_id();
                                                           })}});
    });
    // The first drain runs the queued start, so the timer is armed before time advances. The
    // second drain runs the callback that advance posted, so the action executes on the queue's
    // thread rather than the test thread.
    queue->async([&] { machine->start(); });
    queue->drain();
    advance(1);
    queue->drain();
    EXPECT_EQ(action_label, "com.example.machine");
    EXPECT_NE(action_thread, std::this_thread::get_id());
    EXPECT_EQ(current_name(*machine), "locking");
    // Here the timed transition leaves the start state, so the timer start is logged before "after
    // start".
    EXPECT_EQ(take_lines(), (Lines{"Starting timeout -> locking, after 1", "State machine unlocked after start.",
                                   "Timeout!", "Timer unarmed",
                                   "State machine locking after 1 seconds of unlocked "
                                   "(timeout)."}));
}
