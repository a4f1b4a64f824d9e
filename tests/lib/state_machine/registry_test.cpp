/*
 * Checks the registry that maps trigger keys to transition kinds, and how transitions are built
 * and guarded. It covers the four built-in keys in registration order, failed registrations that
 * leave the registry as it was, the validation done by the constructor and by Transition::make,
 * the rule that state_machine must be an engine machine, and the order in which the if and unless
 * guards are asked. Transition::make chooses its kind by looking up the type option in the same
 * registry.
 */
#include "lib/state_machine/distributed_notification_transition.h"
#include "lib/state_machine/notification_transition.h"
#include "lib/state_machine/send_event_transition.h"
#include "lib/state_machine/timed_transition.h"
#include "tests/lib/state_machine/engine_test.h"

using namespace platform::literals;
using engine_test::Definition;
using engine_test::expect_error;
using platform::OptionMap;
using platform::Value;
using StateMachine::Base;
using StateMachine::Transition;

// An empty fixture, used only for EngineTest's log hook and virtual time.
class TransitionRegistry : public engine_test::EngineTest {};

// types() lists the keys in registration order. types_to_subclasses() maps each key to the address
// of that kind's static description. The base Transition kind has no event type.
TEST_F(TransitionRegistry, KeysAndKindsInRegistrationOrder) {
    EXPECT_EQ(Transition::types(),
              (std::vector<platform::Symbol>{"on"_sym, "after"_sym, "on_notification"_sym, "on_drb_notification"_sym}));
    const auto& registry = Transition::types_to_subclasses();
    EXPECT_EQ(*registry.find("on"_sym), &StateMachine::SendEventTransition::kind());
    EXPECT_EQ(*registry.find("after"_sym), &StateMachine::TimedTransition::kind());
    EXPECT_EQ(*registry.find("on_notification"_sym), &StateMachine::NotificationTransition::kind());
    EXPECT_EQ(*registry.find("on_drb_notification"_sym), &StateMachine::DistributedNotificationTransition::kind());
    EXPECT_EQ(StateMachine::SendEventTransition::kind().event_type, "on"_sym);
    EXPECT_EQ(StateMachine::DistributedNotificationTransition::kind().event_type, "on_drb_notification"_sym);
    EXPECT_EQ(StateMachine::NotificationTransition::kind().event_type, "on_notification"_sym);
    EXPECT_FALSE(Transition::kind().event_type.has_value());
}

// Reusing a key throws invalid_argument naming the kind that already owns it, and a value that is
// not a symbol is rejected. None of these calls changes the key count or any kind's event type.
TEST_F(TransitionRegistry, RegistrationErrorsLeaveTheRegistryUnchanged) {
    struct Case {
        std::function<void()> call;
        std::string text;
    };
    const Case cases[] = {
        {[] { StateMachine::SendEventTransition::type("on"_sym); },
         "Can't register :on twice, already used by StateMachine::SendEventTransition."},
        {[] { StateMachine::TimedTransition::type("on_notification"_sym); },
         "Can't register :on_notification twice, already used by StateMachine::NotificationTransition."},
        {[] { Transition::type("after"_sym); },
         "Can't register :after twice, already used by StateMachine::TimedTransition."},
        {[] { StateMachine::NotificationTransition::type(Value("later")); }, "Type must be given as symbol."},
        {[] { Transition::type(Value()); }, "Type must be given as symbol."},
    };
    for (const auto& c : cases) expect_error<std::invalid_argument>(c.call, c.text);
    EXPECT_EQ(Transition::types().size(), 4u);
    EXPECT_EQ(StateMachine::TimedTransition::kind().event_type, "after"_sym);
    EXPECT_FALSE(Transition::kind().event_type.has_value());
}

TEST_F(TransitionRegistry, ConstructionErrors) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    // Builds the options every transition needs, and the extra pairs are added to them with set.
    auto base_options = [&](std::initializer_list<OptionMap::Entry> extra) {
        OptionMap options{{"state_machine"_sym, &machine}, {"from"_sym, "a"_sym}, {"to"_sym, "b"_sym}};
        for (const auto& [key, value] : extra) options.set(key, value);
        return options;
    };
    // The base Transition kind has no event type, so constructing it directly fails even with an
    // on option.
    expect_error<std::runtime_error>(
        [&] {
            Transition t(base_options({{"on"_sym, "go"_sym}}));
        },
        "StateMachine::Transition has no defined event type.");
    // An after key holding an empty Value counts as missing, so it gives the same error as leaving
    // the trigger key out.
    expect_error<std::invalid_argument>(
        [&] {
            Transition::make(base_options({{"type"_sym, "after"_sym}, {"after"_sym, Value()}}));
        },
        "You must supply an event trigger value.");
    expect_error<std::invalid_argument>(
        [&] {
            Transition::make(base_options({{"type"_sym, "on"_sym}}));
        },
        "You must supply an event trigger value.");
    // A type that was never registered is rejected as well.
    EXPECT_THROW(Transition::make(base_options({{"type"_sym, "never"_sym}, {"never"_sym, 1}})), std::invalid_argument);

    // An internal transition must stay in its state; the destination exists
    // by the time the definition fails.
    EXPECT_EQ(machine.states().size(), 3u);  // b made by the attempts above
    // Definition fails only after elsewhere has been created, so that state remains while a's
    // transition map gets no on entry.
    expect_error<std::invalid_argument>(
        [&] {
            machine.when("a"_sym, [](Definition& d) {
                d.transition_to("elsewhere"_sym, {{"on"_sym, "tick"_sym}, {"internal"_sym, true}});
            });
        },
        "Internal states must have same source and destination state.");
    EXPECT_EQ(machine.states().back()->symbol(), "elsewhere"_sym);
    EXPECT_EQ(machine.state("a"_sym).transition_map().find("on"_sym), nullptr);
}

// state_machine must hold an engine Base. An empty Value, a text, or another platform::Machine
// subclass all fail with "Missing parameter". A Base pointer wrapped in a Value inspects as the
// engine's object text.
TEST_F(TransitionRegistry, TheMachineParameterMustBeAMachineOfTheEngine) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    EXPECT_EQ(Value(&machine).inspect(), platform::object_text("StateMachine::Base", &machine));
    struct Stranger : platform::Machine {
        std::string reference_text() const override { return "stranger"; }
    } stranger;
    for (const Value& given : {Value(), Value("machine"), Value(static_cast<platform::Machine*>(&stranger))}) {
        SCOPED_TRACE(given.inspect());
        expect_error<std::invalid_argument>(
            [&] {
                Transition t(OptionMap{
                    {"state_machine"_sym, given}, {"from"_sym, "a"_sym}, {"to"_sym, "b"_sym}, {"on"_sym, "go"_sym}});
            },
            "Missing parameter");
    }
}

// The type option selects NotificationTransition. options() keeps the keys in the order given,
// minus state_machine, and the description reads "after getting a Ping".
TEST_F(TransitionRegistry, MakeUsesTheKindRegisteredUnderTheType) {
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    auto made = Transition::make(OptionMap{{"on_notification"_sym, "Ping"},
                                           {"state_machine"_sym, &machine},
                                           {"from"_sym, "a"_sym},
                                           {"to"_sym, "a"_sym},
                                           {"type"_sym, "on_notification"_sym}});
    EXPECT_EQ(made->transition_kind().name, "StateMachine::NotificationTransition");
    EXPECT_EQ(made->event_trigger_value(), Value("Ping"));
    EXPECT_EQ(made->options().inspect(), "{:on_notification=>\"Ping\", :from=>:a, :to=>:a, :type=>:on_notification}");
    EXPECT_EQ(made->event_description(), "after getting a Ping");
}

// `allowed` asks `if` first and `unless` only when `if` allowed it.
TEST_F(TransitionRegistry, GuardsIfAndUnless) {
    struct Case {
        std::optional<Value> if_answer;
        std::optional<Value> unless_answer;
        bool allowed;
        bool unless_called;
    };
    // Each row gives the if answer, the unless answer, the expected allowed result and whether
    // unless ran. For example, if returning 0 allows, because 0 counts as true. if returning true
    // with unless returning "yes" refuses. A false or empty if refuses without calling unless.
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, false},  {Value(true), std::nullopt, true, false},
        {Value(false), std::nullopt, false, false}, {Value(), std::nullopt, false, false},
        {Value(0), std::nullopt, true, false},      {std::nullopt, Value(true), false, true},
        {std::nullopt, Value(false), true, true},   {std::nullopt, Value(), true, true},
        {Value(true), Value(false), true, true},    {Value(true), Value("yes"), false, true},
        {Value(false), Value(false), false, false}, {Value(), Value(true), false, false},
    };
    Base machine(OptionMap{{"start_state"_sym, "a"_sym}});
    for (const auto& c : cases) {
        int unless_calls = 0;
        Base* seen = nullptr;
        OptionMap options{{"on"_sym, "go"_sym}};
        if (c.if_answer)
            options.set("if"_sym, platform::make_proc([&, answer = *c.if_answer](Base& m) {
                            seen = &m;
                            return answer;
                        }));
        if (c.unless_answer)
            options.set("unless"_sym, platform::make_proc([&, answer = *c.unless_answer] {
                            ++unless_calls;
                            return answer;
                        }));
        std::shared_ptr<Transition> made;
        // Each pass redefines a to b with new guards, and front() takes the first transition that
        // definition returns.
        machine.when("a"_sym, [&](Definition& d) { made = d.transition_to("b"_sym, options).front(); });
        SCOPED_TRACE(options.inspect());
        EXPECT_EQ(made->allowed(), c.allowed);
        EXPECT_EQ(unless_calls, c.unless_called ? 1 : 0);
        if (c.if_answer) {
            EXPECT_EQ(seen, &machine);
        }
    }
}
