/*
 * Declares one state's outgoing transitions and actions: transition_to writes source, destination,
 * machine and trigger type into the options, makes one transition per trigger key through
 * Transition::make and registers each on the state; die does the same toward a fresh terminating
 * state.
 */
#include "lib/state_machine/transition_definition_dsl.h"

#include <stdexcept>

#include "lib/state_machine/base.h"
#include "lib/state_machine/transition.h"

namespace StateMachine {

using platform::OptionMap;
using platform::Symbol;
using platform::Value;

State::TransitionDefinitionDSL::Transitions State::TransitionDefinitionDSL::transition_to(const Value& destination,
                                                                                          OptionMap options) {
    if (!destination.is_symbol())
        throw std::invalid_argument("No destination state given (got " + destination.inspect() + ")");
    options.set(Symbol("from"), state_->symbol());
    options.set(Symbol("to"), destination);
    // Keys follow Transition::types order, so options holding both on and after give two
    // transitions, the on one first.
    std::vector<Symbol> trigger_keys;
    for (Symbol key : Transition::types())
        if (!options.get(key).is_none()) trigger_keys.push_back(key);
    if (trigger_keys.empty()) {
        platform::ValueList valid;
        for (Symbol key : Transition::types()) valid.emplace_back(key);
        throw std::invalid_argument("No trigger event found in " + options.inspect() + ". " +
                                    "Valid trigger event keys: " + Value(valid).inspect() + ".");
    }
    Transitions made;
    for (Symbol key : trigger_keys) {
        // The same map serves every key, so each transition also carries the other trigger keys;
        // only type tells which one it arms.
        options.set(Symbol("state_machine"), state_machine_);
        options.set(Symbol("type"), key);
        made.push_back(state_->register_transition(Transition::make(options)));
    }
    return made;
}

State::TransitionDefinitionDSL::Transitions State::TransitionDefinitionDSL::die(OptionMap options) {
    std::size_t terminating = 0;
    for (State* state : state_machine_->states())
        if (state->terminating()) ++terminating;
    // With two terminating states already present the new one is terminated_2, so each die call
    // gets its own state.
    Symbol symbol = Symbol::intern("terminated_" + std::to_string(terminating));
    State& terminated = state_machine_->state(symbol);
    terminated.set_terminating(true);
    Transitions made = transition_to(symbol, std::move(options));
    std::string texts;
    for (const auto& transition : made) {
        if (!texts.empty()) texts += " or ";
        texts += transition->event_log_text();
    }
    // Named only now, because the name is built from the transitions' log texts, joined by or when
    // several triggers were given.
    terminated.set_name("terminated (internal state) " + texts);
    return made;
}

void State::TransitionDefinitionDSL::on_entry(platform::ProcPtr action) {
    auto actions = state_->entry_actions();
    // The new action goes after those already registered.
    actions.push_back(std::move(action));
    state_->set_entry_actions(std::move(actions));
}

void State::TransitionDefinitionDSL::on_exit(platform::ProcPtr action) {
    auto actions = state_->exit_actions();
    actions.push_back(std::move(action));
    state_->set_exit_actions(std::move(actions));
}

}  // namespace StateMachine
