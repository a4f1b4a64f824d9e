/*
 * Fires a transition after its source state has stayed current for the configured number of
 * seconds. arm starts a one-shot timer on the machine's initial queue at each entry into the
 * state. unarm, release and the destructor cancel that timer. The callback holds only a weak
 * reference, so a transition that has been dropped is never fired.
 */
#include "lib/state_machine/timed_transition.h"

#include "lib/state_machine/base.h"

namespace StateMachine {

using platform::Symbol;

Transition::Kind& TimedTransition::kind() {
    static Kind kind{"StateMachine::TimedTransition", std::nullopt,
                     [](const platform::OptionMap& options) { return std::make_shared<TimedTransition>(options); }};
    return kind;
}

TimedTransition::TimedTransition(const platform::OptionMap& options) : Transition(kind(), options) {}

TimedTransition::~TimedTransition() {
    TimedTransition::release();
}

void TimedTransition::release() {
    // Cancelling and then resetting makes a second release find no timer and do nothing.
    if (timer_) timer_->cancel();
    timer_.reset();
}

std::string TimedTransition::event_description() const {
    // For after: 5 from a state named Idle, this gives "after 5 seconds of Idle (timeout)".
    return "after " + event_trigger_value().to_s() + " seconds of " + source_state()->name() + " (timeout)";
}

void TimedTransition::arm() {
    static const Symbol to_key("to"), after_key("after"), leeway_key("leeway");
    Base* machine = state_machine();
    machine->log("Starting timeout -> " + options().get(to_key).to_s() + ", " + "after " +
                 options().get(after_key).to_s());
    platform::Value leeway = options().get(leeway_key);
    // Entering a state twice without leaving it must not leave a second
    // timer running that nobody can cancel.
    release();
    std::weak_ptr<Transition> weak = shared_from_this();
    // The trigger value is the delay in seconds. When the definition gives no leeway,
    // kDefaultLeeway is used.
    timer_ = platform::TimerSource::one_shot(machine->initial_queue(), event_trigger_value().as_number(),
                                             leeway.is_none() ? kDefaultLeeway : leeway.as_number(), [weak] {
                                                 auto self = std::static_pointer_cast<TimedTransition>(weak.lock());
                                                 // If the transition is gone when the timer fires,
                                                 // the timeout does nothing.
                                                 if (!self) return;
                                                 self->state_machine()->log("Timeout!");
                                                 self->handle_in_source_state();
                                             });
}

void TimedTransition::unarm() {
    state_machine()->log("Timer unarmed");
    release();
}

}  // namespace StateMachine
