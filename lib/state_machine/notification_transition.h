#pragma once

#include "lib/state_machine/transition.h"
#include "platform/notifications/notification_center.h"

namespace StateMachine {

// Triggered by a notification of the process's default notification centre.
class NotificationTransition : public Transition {
public:
    static Kind& kind();
    static void type(const platform::Value& key) { register_type(kind(), key); }

    explicit NotificationTransition(const platform::OptionMap& options) : NotificationTransition(kind(), options) {}
    ~NotificationTransition() override;

    std::string event_description() const override;
    // The observation token returned by the centre while armed, else empty.
    const platform::ObserverToken& observer() const { return observer_; }

protected:
    NotificationTransition(const Kind& kind, const platform::OptionMap& options);

    // The centre this kind listens on.
    virtual platform::NotificationCenter& notification_center() const;

    void arm() override;
    void unarm() override;
    void release() override;
    // Hands a delivered notification to the machine's queue.
    void handle_in_initial_queue();

private:
    platform::ObserverToken observer_;
    platform::NotificationCenter* observed_center_ = nullptr;
};

}  // namespace StateMachine
