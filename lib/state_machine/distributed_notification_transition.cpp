/*
 * Binds the distributed-notification kind to the system-wide distributed centre. The inherited
 * arming code observes whichever centre notification_center returns, and the kind's record gets
 * its event type only at registration.
 */
#include "lib/state_machine/distributed_notification_transition.h"

namespace StateMachine {

Transition::Kind& DistributedNotificationTransition::kind() {
    static Kind kind{"StateMachine::DistributedNotificationTransition", std::nullopt,
                     [](const platform::OptionMap& options) {
                         return std::make_shared<DistributedNotificationTransition>(options);
                     }};
    return kind;
}

platform::NotificationCenter& DistributedNotificationTransition::notification_center() const {
    return platform::DistributedNotificationCenter::default_center();
}

}  // namespace StateMachine
