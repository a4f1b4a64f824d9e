#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/runtime/clock.h"

namespace platform {

// A one-shot timer on the installed clock, owned by the object that starts
// it: destroying or restarting it cancels the task still to come, so the
// task may use its owner freely. An exception from the task is reported, not
// passed on.
class BluezClockTimer {
public:
    BluezClockTimer() = default;
    ~BluezClockTimer() { cancel(); }
    BluezClockTimer(const BluezClockTimer&) = delete;
    BluezClockTimer& operator=(const BluezClockTimer&) = delete;

    // Runs `task` `seconds` from now, in place of whatever was scheduled.
    void start(double seconds, std::function<void()> task);
    void cancel();
    bool active() const { return id_.has_value(); }

private:
    // The clock it was scheduled on: another may have been installed since.
    std::weak_ptr<Clock> clock_;
    std::optional<Clock::TaskId> id_;
};

}  // namespace platform
