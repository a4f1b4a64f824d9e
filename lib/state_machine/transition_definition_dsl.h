#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/state_machine/state.h"
#include "platform/runtime/value.h"

namespace StateMachine {

// The definition object that `when` hands to a definition block: it declares
// the outgoing transitions and the entry and exit actions of one state.
class State::TransitionDefinitionDSL {
public:
    using Transitions = std::vector<std::shared_ptr<Transition>>;

    TransitionDefinitionDSL(State& state, Base& state_machine) : state_(&state), state_machine_(&state_machine) {}

    // One transition per trigger key present in the options (on, after,
    // on_notification, on_drb_notification).
    Transitions transition_to(const platform::Value& destination, platform::OptionMap options = {});
    // Transitions to a fresh terminating state.
    Transitions die(platform::OptionMap options);

    void on_entry(platform::ProcPtr action);
    void on_exit(platform::ProcPtr action);
    // Any block taking the machine (or nothing).
    template <class F, std::enable_if_t<!std::is_convertible_v<F, platform::ProcPtr>, int> = 0>
    void on_entry(F&& action) {
        on_entry(platform::make_proc(std::forward<F>(action)));
    }
    template <class F, std::enable_if_t<!std::is_convertible_v<F, platform::ProcPtr>, int> = 0>
    void on_exit(F&& action) {
        on_exit(platform::make_proc(std::forward<F>(action)));
    }

private:
    State* state_;
    Base* state_machine_;
};

}  // namespace StateMachine
