/*
 * Checks a machine run on the main queue. It covers start entering the start state, the order of
 * exit, action and entry on a transition, events with no armed handler, guard conflicts,
 * terminating and internal transitions, events sent from inside actions, redefinition of armed
 * events, stop_and_cleanup tearing the states down, the log hook, and actions that stop their own
 * machine. The RunningMachine fixture gives a machine starting in idle. define_idle_busy adds idle
 * going to busy on go and back on done, and each step appends to trace the name of the state that
 * is current at that moment.
 */
#include "platform/runtime/dispatch_queue.h"
#include "tests/lib/state_machine/engine_test.h"

using namespace platform::literals;
using engine_test::Definition;
using engine_test::expect_error;
using engine_test::hex_of;
using engine_test::Lines;
using platform::make_proc;
using platform::OptionMap;
using platform::Value;
using StateMachine::Base;
using StateMachine::State;

namespace {

// idle --go--> busy --done--> idle, each step recorded in `trace`.
class RunningMachine : public engine_test::EngineTest {
protected:
    RunningMachine() : machine(make_machine({{"start_state"_sym, "idle"_sym}})) {}

    // The idle steps record the current state name, which shows when the current state changes
    // during a transition. busy has two entry actions, so their order can be checked.
    void define_idle_busy() {
        machine->when("idle"_sym, [this](Definition& d) {
            d.on_entry([this](Base& m) { trace.push_back("enter idle, current " + current_name(m)); });
            d.on_exit([this](Base& m) { trace.push_back("exit idle, current " + current_name(m)); });
            d.transition_to("busy"_sym,
                            {{"on"_sym, "go"_sym}, {"action"_sym, make_proc([this](Base& m) {
                                                        trace.push_back("action, current " + current_name(m));
                                                    })}});
        });
        machine->when("busy"_sym, [this](Definition& d) {
            d.on_entry([this] { trace.push_back("enter busy 1"); });
            d.on_entry([this] { trace.push_back("enter busy 2"); });
            d.transition_to("idle"_sym, {{"on"_sym, "done"_sym}});
        });
    }

    std::unique_ptr<Base> machine;
    std::vector<std::string> trace;
};

}  // namespace

// start records the queue it runs on, here main, as the initial queue, and idle is already current
// when its entry action runs.
TEST_F(RunningMachine, StartEntersTheStartStateOnTheCurrentQueue) {
    define_idle_busy();
    machine->start();
    EXPECT_EQ(machine->initial_queue(), platform::DispatchQueue::main());
    EXPECT_EQ(current_name(*machine), "idle");
    EXPECT_EQ(trace, (std::vector<std::string>{"enter idle, current idle"}));
    EXPECT_EQ(take_lines(), (Lines{"State machine idle after start."}));
    // A second start is ignored: nothing handles `start` any more.
    machine->start();
    EXPECT_EQ(current_name(*machine), "idle");
    EXPECT_TRUE(take_lines().empty());
}

// The exit action still sees idle, the action sees no current state, and busy's entry actions run
// in the order defined. Afterwards go's handler has expired and done's is armed, because handlers
// are held weakly and re-armed on entry.
TEST_F(RunningMachine, ATransitionExitsRunsItsActionEntersAndLogs) {
    define_idle_busy();
    machine->start();
    trace.clear();
    take_lines();
    machine->event("go"_sym);
    EXPECT_EQ(trace, (std::vector<std::string>{"exit idle, current idle", "action, current <none>", "enter busy 1",
                                               "enter busy 2"}));
    EXPECT_EQ(take_lines(), (Lines{"State machine busy after go."}));
    EXPECT_FALSE(machine->events()->find("go"_sym)->lock());
    EXPECT_TRUE(machine->events()->find("done"_sym)->lock());
    machine->event("done"_sym);
    EXPECT_EQ(current_name(*machine), "idle");
}

// Each call finds no armed handler: one trigger never exists, done belongs to busy, and a text
// Value does not match the go symbol.
TEST_F(RunningMachine, EventsWithoutAnArmedHandlerDoNothing) {
    define_idle_busy();
    machine->start();
    take_lines();
    trace.clear();
    machine->event("never_defined"_sym);
    machine->event("done"_sym);   // defined, but busy is not current
    machine->event(Value("go"));  // a text is not the symbol
    EXPECT_EQ(current_name(*machine), "idle");
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(take_lines().empty());
}

// Sending an event before start throws, and the machine stays in waiting_for_start without
// logging.
TEST_F(RunningMachine, StartMustComeFirst) {
    define_idle_busy();
    expect_error<std::runtime_error>([&] { machine->event("start"_sym); }, "State machine not started yet.");
    EXPECT_EQ(current_name(*machine), "waiting_for_start");
    EXPECT_TRUE(take_lines().empty());
}

// Two transitions on go are both allowed at first, so the event throws a message naming idle with
// its address and the allowed targets. When both guards refuse, the event only logs.
TEST_F(RunningMachine, GuardsThatBothAllowFailAndGuardsThatBothRefuseLog) {
    Value a_answer = true, b_answer = true;
    machine->when("idle"_sym, [&](Definition& d) {
        d.transition_to("a"_sym, {{"on"_sym, "go"_sym}, {"if"_sym, make_proc([&] { return a_answer; })}});
        // unless returns the negation of b_answer's truthiness, so b is allowed exactly when
        // b_answer is truthy. An empty Value refuses, and 1 allows.
        d.transition_to("b"_sym, {{"on"_sym, "go"_sym}, {"unless"_sym, make_proc([&] { return !b_answer.truthy(); })}});
        d.transition_to("c"_sym, {{"on"_sym, "other"_sym}});
    });
    machine->start();
    take_lines();
    State& idle = machine->state("idle"_sym);
    expect_error<std::runtime_error>([&] { machine->event("go"_sym); },
                                     "Not sure which transition to trigger when idle while #<StateMachine::State:0x" +
                                         hex_of(&idle) +
                                         "> (allowed: [\"-> a\", \"-> b\"]). Please make sure guard conditions "
                                         "exclude each other.");
    EXPECT_EQ(current_name(*machine), "idle");

    a_answer = false;
    b_answer = Value();
    machine->event("go"_sym);
    EXPECT_EQ(take_lines(), (Lines{"All transitions are disallowed for on:go."}));
    EXPECT_EQ(current_name(*machine), "idle");

    // Still armed: once one guard allows, the event goes through.
    b_answer = 1;
    machine->event("go"_sym);
    EXPECT_EQ(current_name(*machine), "b");
    EXPECT_EQ(take_lines(), (Lines{"State machine b after go."}));
}

// die sends the machine into terminated_0. That state's revive transition is defined, yet the
// event leaves the machine there and logs nothing.
TEST_F(RunningMachine, ATerminatingStateIgnoresEveryTrigger) {
    machine->when("idle"_sym, [](Definition& d) { d.die({{"on"_sym, "fail"_sym}}); });
    machine->when("terminated_0"_sym, [](Definition& d) { d.transition_to("idle"_sym, {{"on"_sym, "revive"_sym}}); });
    machine->start();
    EXPECT_FALSE(machine->terminated());
    machine->event("fail"_sym);
    EXPECT_TRUE(machine->terminated());
    take_lines();
    machine->event("revive"_sym);
    EXPECT_EQ(current_name(*machine), "terminated_0");
    EXPECT_TRUE(take_lines().empty());
}

// An internal transition neither exits nor re-enters idle, so trace holds only the start entry.
// Its action sees idle as current, while an ordinary action sees none.
TEST_F(RunningMachine, InternalTransitionsKeepTheirState) {
    int ticks = 0;
    machine->when("idle"_sym, [&](Definition& d) {
        d.on_entry([this] { trace.push_back("enter"); });
        d.on_exit([this] { trace.push_back("exit"); });
        d.transition_to("idle"_sym,
                        {{"on"_sym, "tick"_sym}, {"internal"_sym, true}, {"action"_sym, make_proc([&](Base& m) {
                                                                              ++ticks;
                                                                              EXPECT_EQ(m.current_state(),
                                                                                        &m.state("idle"_sym));
                                                                          })}});
    });
    machine->start();
    take_lines();
    machine->event("tick"_sym);
    machine->event("tick"_sym);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(trace, (std::vector<std::string>{"enter"}));
    EXPECT_EQ(take_lines(), (Lines{"State machine still idle after tick (internal transition, not exiting state).",
                                   "State machine still idle after tick (internal transition, not exiting state)."}));
}

// The go and done sent from the action, and the done sent from busy's entry action, are all
// ignored, so the machine ends in busy with one line logged.
TEST_F(RunningMachine, EventsSentFromAnActionOrAnEntryActionAreIgnored) {
    machine->when("idle"_sym, [](Definition& d) {
        d.transition_to("busy"_sym, {{"on"_sym, "go"_sym}, {"action"_sym, make_proc([](Base& m) {
                                                                m.event("go"_sym);
                                                                m.event("done"_sym);
                                                            })}});
    });
    machine->when("busy"_sym, [](Definition& d) {
        d.on_entry([](Base& m) { m.event("done"_sym); });
        d.transition_to("idle"_sym, {{"on"_sym, "done"_sym}});
    });
    machine->start();
    take_lines();
    machine->event("go"_sym);
    EXPECT_EQ(current_name(*machine), "busy");
    EXPECT_EQ(take_lines(), (Lines{"State machine busy after go."}));
}

// Redefining go on idle while idle is current clears the armed go handler, so go is ignored.
// Exiting and re-entering idle arms both unguarded go transitions, and they then conflict.
TEST_F(RunningMachine, ANewDefinitionOnAnArmedEventClearsItsHandler) {
    define_idle_busy();
    machine->start();
    machine->when("idle"_sym, [](Definition& d) { d.transition_to("elsewhere"_sym, {{"on"_sym, "go"_sym}}); });
    EXPECT_FALSE(machine->events()->find("go"_sym)->lock());
    machine->event("go"_sym);
    EXPECT_EQ(current_name(*machine), "idle");
    // Entering idle again arms both; they then compete.
    machine->state("idle"_sym).exit();
    machine->state("idle"_sym).enter();
    EXPECT_THROW(machine->event("go"_sym), std::runtime_error);
}

// Defining a transition on start after construction clears start's handler, so start() leaves the
// machine in waiting_for_start.
TEST_F(RunningMachine, ADefinitionOnStartAfterConstructionLeavesStartWithoutEffect) {
    machine->when("idle"_sym, [](Definition& d) { d.transition_to("busy"_sym, {{"on"_sym, "start"_sym}}); });
    machine->start();
    EXPECT_EQ(current_name(*machine), "waiting_for_start");
    EXPECT_TRUE(take_lines().empty());
}

// Only the verbose machine logs its "Stopping" line. Each exit action runs with idle still
// current. Afterwards the current state is null and the machine is not terminated. Every state is
// detached and emptied, so later events, including start, do nothing.
TEST_F(RunningMachine, StopLeavesTheStateAndTearsAllStatesDown) {
    auto verbose = make_machine({{"start_state"_sym, "idle"_sym}, {"verbose"_sym, true}});
    for (Base* m : {machine.get(), verbose.get()}) {
        m->when("idle"_sym, [this](Definition& d) {
            d.on_exit([this](Base& m) { trace.push_back("exit idle, current " + current_name(m)); });
            d.transition_to("busy"_sym, {{"on"_sym, "go"_sym}});
        });
        m->start();
    }
    take_lines();
    machine->stop_and_cleanup();
    EXPECT_TRUE(take_lines().empty());  // quiet machines log nothing here
    verbose->stop_and_cleanup();
    EXPECT_EQ(take_lines(), (Lines{"Stopping #<StateMachine::Base:0x" + hex_of(verbose.get()) + ">..."}));
    EXPECT_EQ(trace, (std::vector<std::string>{"exit idle, current idle", "exit idle, current idle"}));
    EXPECT_EQ(machine->current_state(), nullptr);
    EXPECT_FALSE(machine->terminated());
    for (State* state : machine->states()) {
        EXPECT_EQ(state->state_machine(), nullptr);
        EXPECT_TRUE(state->transition_map().empty());
        EXPECT_TRUE(state->entry_actions().empty());
        EXPECT_TRUE(state->exit_actions().empty());
    }
    machine->event("go"_sym);
    machine->event("start"_sym);
    EXPECT_EQ(machine->current_state(), nullptr);
    EXPECT_TRUE(take_lines().empty());
}

// With the hook cleared, the default writes only the verbose machine's lines to standard output,
// using its name option in place of "State machine".
TEST_F(RunningMachine, TheDefaultHookWritesVerboseMachinesToStandardOutput) {
    Base::set_log_hook(nullptr);
    auto verbose = make_machine({{"start_state"_sym, "idle"_sym}, {"verbose"_sym, true}, {"name"_sym, "Loud"}});
    testing_support::CapturedStdout out;
    machine->start();
    verbose->start();
    verbose->stop_and_cleanup();
    EXPECT_EQ(out.text(),
              "Loud idle after start.\nStopping #<StateMachine::Base:0x" + hex_of(verbose.get()) + ">...\n");
}

// A replacement hook also receives the lines of a machine that is not verbose, together with that
// machine, and log() hands its text through unchanged.
TEST_F(RunningMachine, AReplacementHookReceivesTheMachine) {
    std::vector<std::pair<const Base*, std::string>> seen;
    Base::set_log_hook([&](const Base& m, const std::string& text) { seen.emplace_back(&m, text); });
    machine->start();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, machine.get());
    EXPECT_EQ(seen[0].second, "State machine idle after start.");
    machine->log("anything");
    EXPECT_EQ(seen.back().second, "anything");
}

// ---- an action, guard or entry/exit action may stop its own machine ----

TEST_F(RunningMachine, AnActionMayStopItsMachine) {
    // For both an ordinary and an internal transition, the transition line is still logged after
    // the action stops the machine. busy's entry action never runs, and a later go is ignored.
    for (bool internal : {false, true}) {
        SCOPED_TRACE(internal);
        auto m = make_machine({{"start_state"_sym, "idle"_sym}});
        m->when("idle"_sym, [&](Definition& d) {
            d.transition_to(internal ? "idle"_sym : "busy"_sym,
                            {{"on"_sym, "go"_sym},
                             {"internal"_sym, internal},
                             {"action"_sym, make_proc([](Base& machine) { machine.stop_and_cleanup(); })}});
        });
        m->when("busy"_sym, [this](Definition& d) { d.on_entry([this] { trace.push_back("entered busy"); }); });
        m->start();
        take_lines();
        m->event("go"_sym);
        EXPECT_EQ(m->current_state(), nullptr);
        EXPECT_TRUE(trace.empty());
        Lines lines = take_lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], internal ? "State machine still idle after go (internal transition, not exiting state)."
                                     : "State machine busy after go.");
        m->event("go"_sym);
        EXPECT_TRUE(take_lines().empty());
    }
}

// In m, both exit actions run and the first entry action stops the machine, which skips the second
// entry action. After time advances, no timer is left scheduled.
TEST_F(RunningMachine, EntryAndExitActionsMayStopTheirMachine) {
    auto m = make_machine({{"start_state"_sym, "idle"_sym}});
    m->when("idle"_sym, [this](Definition& d) {
        d.transition_to("busy"_sym, {{"on"_sym, "go"_sym}});
        d.on_exit([this](Base& machine) {
            trace.push_back("exit idle");
            if (machine.state("busy"_sym).name() == "stop on exit") machine.stop_and_cleanup();
        });
        d.on_exit([this] { trace.push_back("second exit action"); });
    });
    m->when("busy"_sym, [this](Definition& d) {
        d.on_entry([this](Base& machine) {
            trace.push_back("enter busy");
            machine.stop_and_cleanup();
        });
        d.on_entry([this] { trace.push_back("second entry action"); });
        d.transition_to("idle"_sym, {{"after"_sym, 1}});
    });
    m->start();
    m->event("go"_sym);
    EXPECT_EQ(trace, (std::vector<std::string>{"exit idle", "second exit action", "enter busy"}));
    EXPECT_EQ(m->current_state(), nullptr);
    advance(5);
    EXPECT_EQ(clock().scheduled_count(), 0u);

    trace.clear();
    // In n, the first exit action stops the machine, which skips the second exit action and busy's
    // entry action.
    auto n = make_machine({{"start_state"_sym, "idle"_sym}});
    n->when("idle"_sym, [this](Definition& d) {
        d.transition_to("busy"_sym, {{"on"_sym, "go"_sym}});
        d.on_exit([this](Base& machine) {
            trace.push_back("exit idle");
            machine.stop_and_cleanup();
        });
        d.on_exit([this] { trace.push_back("second exit action"); });
    });
    n->when("busy"_sym, [this](Definition& d) { d.on_entry([this] { trace.push_back("enter busy"); }); });
    n->start();
    n->event("go"_sym);
    EXPECT_EQ(trace, (std::vector<std::string>{"exit idle"}));
    EXPECT_EQ(n->current_state(), nullptr);
}

// The entry action stops the machine and queues the reset for a later turn of the main queue. The
// machine stays alive until run_pending runs that turn.
TEST_F(RunningMachine, TheOwnerMayDropTheMachineOnALaterTurnOfItsQueue) {
    define_idle_busy();
    machine->when("busy"_sym, [this](Definition& d) {
        d.on_entry([this](Base& m) {
            m.stop_and_cleanup();
            platform::DispatchQueue::main()->async([this] { machine.reset(); });
        });
    });
    machine->start();
    machine->event("go"_sym);
    EXPECT_NE(machine, nullptr);
    run_pending();
    EXPECT_EQ(machine, nullptr);
}
