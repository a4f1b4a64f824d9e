#pragma once

#include "lib/state_machine/notification_transition.h"

namespace StateMachine {

// Triggered by a notification of the system-wide distributed centre.
class DistributedNotificationTransition : public NotificationTransition {
public:
    static Kind& kind();
    static void type(const platform::Value& key) { register_type(kind(), key); }

    explicit DistributedNotificationTransition(const platform::OptionMap& options)
        : NotificationTransition(kind(), options) {}

protected:
    platform::NotificationCenter& notification_center() const override;
};

}  // namespace StateMachine
