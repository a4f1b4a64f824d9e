#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/state_machine/ordered_map.h"
#include "lib/state_machine/state.h"
#include "platform/runtime/value.h"

namespace StateMachine {

class Base;

// A transition from its source state to its destination state, taken when its
// trigger fires and its guards allow it. The kinds below differ only in the
// trigger they arm while the source state is current.
class Transition : public std::enable_shared_from_this<Transition> {
public:
    // What the class-level operations of one transition class work on.
    struct Kind {
        std::string name;
        // The trigger key the kind is registered under; none for the base.
        std::optional<platform::Symbol> event_type;
        std::function<std::shared_ptr<Transition>(const platform::OptionMap&)> make;
    };
    using Registry = OrderedMap<platform::Symbol, Kind*>;

    // --- class level ---
    static Kind& kind();
    // Registers this class under a trigger key.
    static void type(const platform::Value& key) { register_type(kind(), key); }
    // Every trigger key in registration order: on, after, on_notification,
    // on_drb_notification.
    static std::vector<platform::Symbol> types();
    static const Registry& types_to_subclasses();
    // Has the kind registered under the options' `type` make the transition.
    static std::shared_ptr<Transition> make(const platform::OptionMap& options);

    // Made through `make` (or a kind's `make`), always owned by a shared_ptr.
    explicit Transition(const platform::OptionMap& options) : Transition(kind(), options) {}
    virtual ~Transition();
    Transition(const Transition&) = delete;
    Transition& operator=(const Transition&) = delete;

    bool allowed() const;
    virtual std::string event_description() const;
    std::string inspect() const;

    const platform::OptionMap& options() const { return options_; }
    Base* state_machine() const { return state_machine_; }
    State* source_state() const { return source_state_; }
    State* destination_state() const { return destination_state_; }
    const platform::Value& event_trigger_value() const { return event_trigger_value_; }
    const Kind& transition_kind() const { return *kind_; }

protected:
    Transition(const Kind& kind, const platform::OptionMap& options);
    static void register_type(Kind& kind, const platform::Value& key);

    // The entry point of a fired trigger.
    void handle_in_source_state();
    std::string event_log_text() const;
    virtual void arm() {}
    virtual void unarm() {}
    // Gives up the platform resource (timer, observation) without logging;
    // for teardown, when the machine may already be going away.
    virtual void release() {}

private:
    friend class Base;
    friend class State;
    friend class State::TransitionDefinitionDSL;

    void unguarded_execute();

    const Kind* kind_;
    platform::OptionMap options_;
    Base* state_machine_ = nullptr;
    State* source_state_ = nullptr;
    State* destination_state_ = nullptr;
    platform::Value event_trigger_value_;
};

}  // namespace StateMachine
