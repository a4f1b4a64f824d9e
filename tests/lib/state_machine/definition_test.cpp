/*
 * Tests how a StateMachine::Base is set up before it runs: the required start state, what
 * construction creates, the options, state naming and order, the exact texts of argument errors,
 * inspect strings, the transitions made by transition_to, and the numbered terminating states made
 * by die. The helpers come from the shared engine test header; expect_error checks both the
 * exception type and its message text.
 */
#include "lib/state_machine/send_event_transition.h"
#include "tests/lib/state_machine/engine_test.h"

using namespace platform::literals;
using engine_test::Definition;
using engine_test::expect_error;
using engine_test::hex_of;
using platform::OptionMap;
using platform::Value;
using StateMachine::Base;
using StateMachine::State;

class MachineDefinition : public engine_test::EngineTest {};

TEST_F(MachineDefinition, AStartStateIsRequired) {
    const std::string text = "You have to supply a :start_state option.";
    // A missing start_state and one set to none give the same text, while a number gets past that
    // check and fails with the message of #state.
    expect_error<std::invalid_argument>([] { Base machine(OptionMap{}); }, text);
    expect_error<std::invalid_argument>([] { Base machine(OptionMap{{"start_state"_sym, Value()}}); }, text);
    expect_error<std::invalid_argument>(
        [] {
            Base machine(OptionMap{{"start_state"_sym, 3}});
        },
        "You have to supply a symbol to #state. Maybe you wanted to call #current_state?");
}

TEST_F(MachineDefinition, RightAfterConstruction) {
    // A symbol and a plain string as start state give the same machine.
    for (Value start : {Value("unlocked"_sym), Value("unlocked")}) {
        Base machine(OptionMap{{"start_state"_sym, start}});
        auto states = machine.states();
        // Construction makes exactly two states: the internal waiting_for_start, which is current,
        // and the start state.
        ASSERT_EQ(states.size(), 2u);
        EXPECT_EQ(states[0]->symbol(), "waiting_for_start"_sym);
        EXPECT_EQ(states[0]->name(), "waiting for start (internal state)");
        EXPECT_EQ(states[1]->symbol(), "unlocked"_sym);
        EXPECT_EQ(states[1]->name(), "unlocked");
        EXPECT_EQ(machine.current_state(), states[0]);
        EXPECT_EQ(machine.initial_queue(), nullptr);
        EXPECT_EQ(machine.name(), "State machine");
        EXPECT_FALSE(machine.verbose());
        // The only event is start, and its handler holds a weak reference to the single on:start
        // transition filed in waiting_for_start, which leads to the start state.
        ASSERT_TRUE(machine.events().has_value());
        ASSERT_EQ(machine.events()->size(), 1u);
        const auto* start_handler = machine.events()->find("start"_sym);
        ASSERT_NE(start_handler, nullptr);
        const auto& filed = states[0]->transition_map().find("on"_sym)->find("start"_sym);
        ASSERT_NE(filed, nullptr);
        ASSERT_EQ(filed->size(), 1u);
        EXPECT_EQ(start_handler->lock(), filed->front());
        EXPECT_EQ(filed->front()->destination_state(), states[1]);
    }
    // Construction logs nothing.
    EXPECT_TRUE(take_lines().empty());
}

TEST_F(MachineDefinition, OptionsNameVerboseAndStartStateName) {
    // verbose accepts any true value, here 1.
    Base machine(OptionMap{{"start_state"_sym, "idle"_sym},
                           {"start_state_name"_sym, "Idle here"},
                           {"name"_sym, "Decider"},
                           {"verbose"_sym, 1}});
    EXPECT_EQ(machine.name(), "Decider");
    EXPECT_TRUE(machine.verbose());
    EXPECT_EQ(machine.states()[1]->name(), "Idle here");
    // A name of none falls back to the default, State machine.
    Base quiet(OptionMap{{"start_state"_sym, "idle"_sym}, {"name"_sym, Value()}, {"verbose"_sym, false}});
    EXPECT_EQ(quiet.name(), "State machine");
    EXPECT_FALSE(quiet.verbose());
}

TEST_F(MachineDefinition, StatesKeepTheirFirstNameAndOrderOfFirstMention) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    // The first name wins: a later state call with another name, or a when, returns the same State
    // unchanged.
    State& named = machine.state("c"_sym, "see");
    EXPECT_EQ(&machine.state("c"_sym, "other"), &named);
    EXPECT_EQ(named.name(), "see");
    machine.when("c"_sym, [](Definition&) {});
    EXPECT_EQ(named.name(), "see");
    machine.when("a"_sym, [](Definition& d) {
        d.transition_to("d"_sym, {{"on"_sym, "go"_sym}});
        d.transition_to("b"_sym, {{"on"_sym, "back"_sym}});
    });
    machine.when("e"_sym, [](Definition&) {});
    std::vector<std::string> order;
    for (State* s : machine.states()) order.push_back(s->symbol().text());
    // States are listed in order of first mention: c was named before a's transitions mentioned d
    // and b, and e came last.
    EXPECT_EQ(order, (std::vector<std::string>{"waiting_for_start", "a", "c", "d", "b", "e"}));
    EXPECT_EQ(machine.states()[3]->name(), "d");
}

TEST_F(MachineDefinition, ArgumentErrorsCarryTheirExactTexts) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    // Every missing-trigger message ends with this list of valid trigger keys.
    const std::string no_trigger_suffix =
        ". Valid trigger event keys: [:on, :after, :on_notification, :on_drb_notification].";
    const Case cases[] = {
        {"state with a text", [&] { machine.state(Value("a")); },
         "You have to supply a symbol to #state. Maybe you wanted to call #current_state?"},
        {"when with none", [&] { machine.when(Value(), [](Definition&) {}); },
         "You have to supply a symbol to #state. Maybe you wanted to call #current_state?"},
        {"state without symbol", [&] { State s(&machine, OptionMap{}); }, "Missing parameter"},
        {"state without machine",
         [&] {
             State s(nullptr, OptionMap{{"symbol"_sym, "x"_sym}});
         },
         "Missing parameter"},
        {"destination as text",
         [&] { machine.when("a"_sym, [](Definition& d) {
                   d.transition_to(Value("b"), {{"on"_sym, "go"_sym}});
               }); },
         "No destination state given (got \"b\")"},
        {"no destination",
         [&] { machine.when("a"_sym, [](Definition& d) {
                   d.transition_to(Value(), {{"on"_sym, "go"_sym}});
               }); },
         "No destination state given (got nil)"},
        {"no trigger", [&] { machine.when("a"_sym, [](Definition& d) { d.transition_to("b"_sym, {}); }); },
         "No trigger event found in {:from=>:a, :to=>:b}" + no_trigger_suffix},
        {"trigger of none, caller keys first",
         [&] {
             // The caller's to keeps its place but takes the destination, from is added after it,
             // and an on of none does not count as a trigger.
             machine.when("a"_sym, [](Definition& d) {
                 d.transition_to("b"_sym, {{"internal"_sym, true}, {"on"_sym, Value()}, {"to"_sym, "zz"_sym}});
             });
         },
         "No trigger event found in {:internal=>true, :on=>nil, :to=>:b, :from=>:a}" + no_trigger_suffix},
        {"die without trigger", [&] { machine.when("a"_sym, [](Definition& d) {
                                          // die's options already name its destination,
                                          // terminated_0, when the trigger check fails.
                                          d.die({{"x"_sym, 1.5}});
                                      }); },
         "No trigger event found in {:x=>1.5, :from=>:a, :to=>:terminated_0}" + no_trigger_suffix},
        {"nothing filed for the trigger", [&] { machine.state("a"_sym).guarded_execute("on"_sym, "nope"_sym); },
         "No registered transition found for event on:nope."},
        {"nothing filed for the type", [&] { machine.state("a"_sym).guarded_execute("after"_sym, 2); },
         "No registered transition found for event after:2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_error<std::invalid_argument>(c.call, c.text);
    }
}

TEST_F(MachineDefinition, InspectForms) {
    Base machine(OptionMap{{"start_state"_sym, "idle"_sym}});
    // Base's inspect puts no 0x before the address, while State's and the transitions' do.
    EXPECT_EQ(machine.inspect(), "#<StateMachine::Base:" + hex_of(&machine) + ">");
    State& idle = machine.state("idle"_sym);
    EXPECT_EQ(idle.inspect(), "#<StateMachine::State:0x" + hex_of(&idle) + ">");
    std::vector<std::shared_ptr<StateMachine::Transition>> made;
    machine.when("idle"_sym, [&](Definition& d) {
        // One call with both on and after makes two transitions, one for each trigger.
        made = d.transition_to("busy"_sym, {{"on"_sym, "go"_sym}, {"after"_sym, 2}, {"name"_sym, "x"}});
    });
    ASSERT_EQ(made.size(), 2u);
    // Options list the caller's keys in order, then from, to and the transition's own type.
    EXPECT_EQ(made[0]->inspect(), "#<StateMachine::SendEventTransition:0x" + hex_of(made[0].get()) +
                                      " after go @options={:on=>:go, :after=>2, :name=>\"x\", :from=>:idle, "
                                      ":to=>:busy, :type=>:on}>");
    EXPECT_EQ(made[1]->inspect(), "#<StateMachine::TimedTransition:0x" + hex_of(made[1].get()) +
                                      " after 2 seconds of idle (timeout) @options={:on=>:go, :after=>2, "
                                      ":name=>\"x\", :from=>:idle, :to=>:busy, :type=>:after}>");
}

TEST_F(MachineDefinition, TransitionToMakesOneTransitionPerTriggerKeyInRegistryOrder) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    std::vector<std::shared_ptr<StateMachine::Transition>> made;
    machine.when("a"_sym, [&](Definition& d) {
        made = d.transition_to("b"_sym, {{"on_drb_notification"_sym, "Far"},
                                         {"on_notification"_sym, "Near"},
                                         {"after"_sym, 0.5},
                                         {"on"_sym, "go"_sym}});
    });
    // Four trigger keys give four transitions, in the order on, after, on_notification,
    // on_drb_notification, whatever order the caller wrote them in.
    ASSERT_EQ(made.size(), 4u);
    const char* kinds[] = {"StateMachine::SendEventTransition", "StateMachine::TimedTransition",
                           "StateMachine::NotificationTransition", "StateMachine::DistributedNotificationTransition"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(made[i]->transition_kind().name, kinds[i]);
        EXPECT_EQ(made[i]->state_machine(), &machine);
        EXPECT_EQ(made[i]->source_state(), &machine.state("a"_sym));
        EXPECT_EQ(made[i]->destination_state(), &machine.state("b"_sym));
        EXPECT_FALSE(made[i]->options().has("state_machine"_sym));
        // Seven options: the four triggers plus from, to and type; state_machine is not stored
        // among them.
        EXPECT_EQ(made[i]->options().size(), 7u);
    }
    const auto& map = machine.state("a"_sym).transition_map();
    EXPECT_EQ(map.keys(),
              (std::vector<platform::Symbol>{"on"_sym, "after"_sym, "on_notification"_sym, "on_drb_notification"_sym}));
    EXPECT_EQ(made[1]->event_trigger_value(), Value(0.5));
    // A timed transition is filed under its duration, 0.5, in the after map.
    EXPECT_EQ(map.find("after"_sym)->find(Value(0.5))->front(), made[1]);
    EXPECT_EQ(made[3]->event_description(), "after getting a Far");
}

TEST_F(MachineDefinition, DieMakesNumberedTerminatingStates) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    machine.when("a"_sym, [](Definition& d) {
        auto made = d.die({{"on"_sym, "failed"_sym}});
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->destination_state()->symbol(), "terminated_0"_sym);
    });
    // A second die gets terminated_1; with two triggers, its name joins one description per
    // trigger with or.
    machine.when("b"_sym, [](Definition& d) { d.die({{"on"_sym, "lost"_sym}, {"after"_sym, 3}}); });
    State& first = machine.state("terminated_0"_sym);
    State& second = machine.state("terminated_1"_sym);
    EXPECT_TRUE(first.terminating());
    EXPECT_TRUE(second.terminating());
    EXPECT_FALSE(machine.state("a"_sym).terminating());
    EXPECT_EQ(first.name(), "terminated (internal state) State machine terminated_0 after failed.");
    EXPECT_EQ(second.name(),
              "terminated (internal state) State machine terminated_1 after lost. or "
              "State machine terminated_1 after 3 seconds of b (timeout).");
}

TEST_F(MachineDefinition, TerminatingStoresTheTruthOfItsArgument) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    State& a = machine.state("a"_sym);
    for (auto [value, expected] : std::vector<std::pair<Value, bool>>{
             {Value(true), true}, {Value(), false}, {Value(0), true}, {Value(false), false}, {Value("x"), true}}) {
        a.set_terminating(value);
        EXPECT_EQ(a.terminating(), expected) << value.inspect();
    }
}
