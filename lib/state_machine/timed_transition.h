#pragma once

#include <memory>

#include "lib/state_machine/transition.h"
#include "platform/runtime/timer_source.h"

namespace StateMachine {

// Triggered by a one-shot timeout counted from each entry into the source
// state; the timer runs on the machine's initial queue.
class TimedTransition : public Transition {
public:
    static constexpr double kDefaultLeeway = 0.001;

    static Kind& kind();
    static void type(const platform::Value& key) { register_type(kind(), key); }

    explicit TimedTransition(const platform::OptionMap& options);
    ~TimedTransition() override;

    std::string event_description() const override;
    // The armed timer, or none.
    const std::shared_ptr<platform::TimerSource>& timer() const { return timer_; }

protected:
    void arm() override;
    void unarm() override;
    void release() override;

private:
    std::shared_ptr<platform::TimerSource> timer_;
};

}  // namespace StateMachine
