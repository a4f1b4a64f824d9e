#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/state_machine/ordered_map.h"
#include "platform/runtime/value.h"

namespace StateMachine {

class Base;
class Transition;

// One state of a machine: its entry and exit actions and its outgoing
// transitions, filed by event type and trigger value.
class State {
public:
    class TransitionDefinitionDSL;

    using TransitionList = std::vector<std::shared_ptr<Transition>>;
    using TriggerMap = OrderedMap<platform::Value, TransitionList>;
    using TransitionMap = OrderedMap<platform::Symbol, TriggerMap>;
    using ActionList = std::vector<platform::ProcPtr>;

    // Options: symbol (required), name (default the symbol's text). Made only
    // through the machine's `state`.
    State(Base* state_machine, const platform::OptionMap& options);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Files a transition under its kind's event type and its trigger value.
    std::shared_ptr<Transition> register_transition(std::shared_ptr<Transition> transition);

    platform::Symbol symbol() const { return symbol_; }
    // None once the machine has been stopped and cleaned up.
    Base* state_machine() const { return state_machine_; }
    const TransitionMap& transition_map() const { return transition_map_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }
    const ActionList& entry_actions() const { return entry_actions_; }
    void set_entry_actions(ActionList actions) { entry_actions_ = std::move(actions); }
    const ActionList& exit_actions() const { return exit_actions_; }
    void set_exit_actions(ActionList actions) { exit_actions_ = std::move(actions); }
    bool terminating() const { return terminating_; }
    void set_terminating(const platform::Value& value) { terminating_ = value.truthy(); }

    std::string inspect() const;

    // The engine's own operations; the machine and the transitions call them.
    void add_transition_map_defined_in(const std::function<void(TransitionDefinitionDSL&)>& block);
    // enter!: becomes current, runs the entry actions, arms every trigger.
    void enter();
    // exit!: unarms every trigger, runs the exit actions, leaves no state current.
    void exit();
    void cleanup();
    // Picks the one allowed transition for a fired trigger and takes it.
    void guarded_execute(platform::Symbol event_type, const platform::Value& trigger_value);

private:
    // A snapshot, so that actions may define transitions while we walk them.
    TransitionList all_transitions() const;

    Base* state_machine_;
    platform::Symbol symbol_;
    std::string name_;
    TransitionMap transition_map_;
    ActionList entry_actions_;
    ActionList exit_actions_;
    bool terminating_ = false;
    bool exiting_ = false;
};

}  // namespace StateMachine
