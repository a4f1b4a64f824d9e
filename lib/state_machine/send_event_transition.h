#pragma once

#include "lib/state_machine/transition.h"

namespace StateMachine {

// Triggered by an event sent to the machine with `event`. While armed it is
// the machine's handler of its event symbol.
class SendEventTransition : public Transition {
public:
    static Kind& kind();
    static void type(const platform::Value& key) { register_type(kind(), key); }

    explicit SendEventTransition(const platform::OptionMap& options);

    std::string event_description() const override;

protected:
    void arm() override;
    void unarm() override;
};

}  // namespace StateMachine
