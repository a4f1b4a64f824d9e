/*
 * Holds one state's entry and exit actions and its transitions, filed by event type and then by
 * trigger value. enter makes the state current, runs the entry actions and arms every transition.
 * exit unarms them, runs the exit actions and clears the current state. guarded_execute picks the
 * single allowed transition for a fired trigger. cleanup cuts the state off from its machine,
 * after which enter, exit and guarded_execute return at once; this is what lets an action stop the
 * machine in the middle of a run.
 */
#include "lib/state_machine/state.h"

#include <stdexcept>

#include "lib/state_machine/base.h"
#include "lib/state_machine/transition.h"
#include "lib/state_machine/transition_definition_dsl.h"

namespace StateMachine {

using platform::Symbol;
using platform::Value;

namespace {

Symbol required_symbol(Base* state_machine, const platform::OptionMap& options) {
    Value symbol = options.get(Symbol("symbol"));
    // A machine and a symbol are both required; if either is missing, the constructor throws
    // before any member is used.
    if (!state_machine || !symbol.is_symbol()) throw std::invalid_argument("Missing parameter");
    return symbol.as_symbol();
}

// Clears a flag however the scope is left.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

}  // namespace

State::State(Base* state_machine, const platform::OptionMap& options)
    : state_machine_(state_machine), symbol_(required_symbol(state_machine, options)) {
    Value name = options.get(Symbol("name"));
    name_ = name.is_none() ? symbol_.text() : name.to_s();
}

State::~State() {
    // Whoever still holds one of our transitions must not be called back by
    // its timer or observation once the machine is gone.
    for (const auto& transition : all_transitions()) transition->release();
}

std::shared_ptr<Transition> State::register_transition(std::shared_ptr<Transition> transition) {
    // The event type is dereferenced unchecked because the Transition constructor has already
    // thrown when it is empty.
    Symbol event_type = *transition->transition_kind().event_type;
    // operator[] appends any missing level. A first transition on after: 5 creates the after entry
    // and its list for 5; a second one with the same value joins that list, and both become
    // candidates.
    transition_map_[event_type][transition->event_trigger_value()].push_back(transition);
    return transition;
}

std::string State::inspect() const {
    return platform::object_text("StateMachine::State", this);
}

void State::add_transition_map_defined_in(const std::function<void(TransitionDefinitionDSL&)>& block) {
    TransitionDefinitionDSL definition(*this, *state_machine_);
    block(definition);
}

State::TransitionList State::all_transitions() const {
    TransitionList all;
    for (const auto& [event_type, by_value] : transition_map_)
        for (const auto& [value, list] : by_value) all.insert(all.end(), list.begin(), list.end());
    return all;
}

void State::enter() {
    // The machine is kept in a local because an action may clear state_machine_ through cleanup.
    Base* machine = state_machine_;
    if (!machine) return;  // torn down by stop_and_cleanup
    machine->set_current_state(this);
    // The actions are copied because cleanup clears entry_actions_ while this loop runs.
    const ActionList actions = entry_actions_;
    for (const auto& action : actions) {
        action->call(*machine);
        if (!state_machine_) return;  // the action stopped the machine
    }
    // Transitions are armed only after the entry actions finish, so a timeout starts counting
    // after them.
    for (const auto& transition : all_transitions()) transition->arm();
}

void State::exit() {
    Base* machine = state_machine_;
    // An exit action that stops the machine must not exit this state again.
    if (!machine || exiting_) return;
    FlagScope exiting(exiting_);
    // Event handlers, timers and observations are removed before any exit action runs.
    for (const auto& transition : all_transitions()) transition->unarm();
    const ActionList actions = exit_actions_;
    for (const auto& action : actions) {
        action->call(*machine);
        if (!state_machine_) break;  // the action stopped the machine
    }
    // The local pointer is still valid after cleanup has cleared state_machine_.
    machine->set_current_state(nullptr);
}

void State::cleanup() {
    for (auto& [event_type, by_value] : transition_map_) {
        for (auto& [value, list] : by_value) {
            // Releasing cancels a transition's timer or observation even when something else still
            // holds the transition.
            for (const auto& transition : list) transition->release();
            list.clear();
        }
    }
    transition_map_.clear();
    // From here on this state ignores enter, exit and guarded_execute.
    state_machine_ = nullptr;
    entry_actions_.clear();
    exit_actions_.clear();
}

void State::guarded_execute(Symbol event_type, const Value& trigger_value) {
    Base* machine = state_machine_;
    if (!machine) return;  // torn down: nothing is filed any more
    machine->raise_outside_initial_queue();
    // A terminating state ignores every trigger.
    if (terminating_) return;
    const TriggerMap* by_value = transition_map_.find(event_type);
    const TransitionList* filed = by_value ? by_value->find(trigger_value) : nullptr;
    // The error names the event type and value, for example "on:go".
    if (!filed)
        throw std::invalid_argument("No registered transition found for event " + event_type.text() + ":" +
                                    trigger_value.to_s() + ".");
    // A copy: guards may define transitions, actions may stop the machine.
    const TransitionList candidates = *filed;
    if (candidates.empty()) return;
    TransitionList allowed;
    for (const auto& transition : candidates)
        if (transition->allowed()) allowed.push_back(transition);
    if (allowed.empty()) {
        machine->log("All transitions are disallowed for " + event_type.text() + ":" + trigger_value.to_s() + ".");
        return;
    }
    // Two allowed transitions, to :a and :b, raise an error listing ["-> a", "-> b"]; the guards
    // must leave at most one.
    if (allowed.size() > 1) {
        platform::ValueList destinations;
        for (const auto& transition : allowed)
            destinations.emplace_back("-> " + transition->options().get(Symbol("to")).to_s());
        throw std::runtime_error("Not sure which transition to trigger when " + symbol_.text() + " while " + inspect() +
                                 " (allowed: " + Value(destinations).inspect() + "). " +
                                 "Please make sure guard conditions exclude each other.");
    }
    allowed.front()->unguarded_execute();
}

}  // namespace StateMachine
