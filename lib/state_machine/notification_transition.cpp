#include "lib/state_machine/notification_transition.h"

#include "lib/state_machine/base.h"
#include "platform/runtime/dispatch_queue.h"

namespace StateMachine {

Transition::Kind& NotificationTransition::kind() {
    static Kind kind{"StateMachine::NotificationTransition", std::nullopt, [](const platform::OptionMap& options) {
                         return std::make_shared<NotificationTransition>(options);
                     }};
    return kind;
}

NotificationTransition::NotificationTransition(const Kind& kind, const platform::OptionMap& options)
    : Transition(kind, options) {}

NotificationTransition::~NotificationTransition() {
    NotificationTransition::release();
}

void NotificationTransition::release() {
    if (observed_center_) observed_center_->remove_observer(observer_);
    observer_ = platform::ObserverToken();
    observed_center_ = nullptr;
}

std::string NotificationTransition::event_description() const {
    return "after getting a " + event_trigger_value().to_s();
}

platform::NotificationCenter& NotificationTransition::notification_center() const {
    return platform::NotificationCenter::default_center();
}

void NotificationTransition::arm() {
    // Entering a state twice without leaving it must not leave a second
    // observation behind that nobody can remove.
    release();
    std::string name = event_trigger_value().to_s();
    std::weak_ptr<Transition> weak = shared_from_this();
    observed_center_ = &notification_center();
    observer_ = observed_center_->add_observer(name, [weak, name](const platform::Notification&) {
        // Held for the whole delivery: an action may stop the machine, which
        // drops this transition from its state.
        auto self = std::static_pointer_cast<NotificationTransition>(weak.lock());
        if (!self) return;
        self->handle_in_initial_queue();
        self->state_machine()->log("Registered notification " + name);
    });
}

void NotificationTransition::unarm() {
    release();
    state_machine()->log("Removed as observer");
}

void NotificationTransition::handle_in_initial_queue() {
    const auto& queue = state_machine()->initial_queue();
    if (!queue || queue->label() == platform::DispatchQueue::main()->label()) {
        handle_in_source_state();
        return;
    }
    std::weak_ptr<Transition> weak = shared_from_this();
    queue->async([weak] {
        auto self = std::static_pointer_cast<NotificationTransition>(weak.lock());
        // Gone: the machine was stopped meanwhile. Source no longer current:
        // the state this notification was meant for has been left since.
        if (!self || self->state_machine()->current_state() != self->source_state()) return;
        self->handle_in_source_state();
    });
}

}  // namespace StateMachine
