#include "lib/state_machine/send_event_transition.h"

#include "lib/state_machine/base.h"

namespace StateMachine {

Transition::Kind& SendEventTransition::kind() {
    static Kind kind{"StateMachine::SendEventTransition", std::nullopt,
                     [](const platform::OptionMap& options) { return std::make_shared<SendEventTransition>(options); }};
    return kind;
}

SendEventTransition::SendEventTransition(const platform::OptionMap& options) : Transition(kind(), options) {
    // A new definition on an event leaves that event without handler until
    // its source state is entered.
    unarm();
}

std::string SendEventTransition::event_description() const {
    return "after " + event_trigger_value().to_s();
}

void SendEventTransition::arm() {
    state_machine()->register_event_handler(event_trigger_value(), shared_from_this());
}

void SendEventTransition::unarm() {
    state_machine()->register_event_handler(event_trigger_value(), nullptr);
}

}  // namespace StateMachine
