#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/runtime/clock.h"

namespace platform {

// A timer of the main run loop: fires its action on the main thread one
// interval after it is scheduled and, when it repeats, every interval after
// that until it is invalidated. A one-shot timer is still valid while its
// action runs and invalidates itself afterwards.
//
// There is one run loop here and it has no modes: a timer scheduled once
// fires whether or not a menu is open or the mouse is being tracked.
//
// While scheduled, the run loop (the installed clock) holds the timer; the
// timer holds its clock weakly, so timers go away with the clock they were
// scheduled on. The action is released when the timer is invalidated.
class RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    using Action = std::function<void(RunLoopTimer&)>;

    // Intervals below this are raised to it, so that a repeating timer cannot
    // keep the run loop spinning.
    static constexpr double kMinimumInterval = 0.0001;

    // A valid timer that is not scheduled yet.
    static std::shared_ptr<RunLoopTimer> create(double interval, bool repeats, Action action);
    // A timer scheduled on the main run loop at once.
    static std::shared_ptr<RunLoopTimer> scheduled_timer(double interval, bool repeats, Action action);

    ~RunLoopTimer();
    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // Adds the timer to the main run loop; its first firing comes one interval
    // from now. Scheduling a timer that is scheduled already, or invalid, does
    // nothing.
    void schedule();
    // Stops the timer for good: an action that has not started never runs.
    // Idempotent.
    void invalidate();

    bool valid() const { return valid_; }
    bool is_scheduled() const { return task_ != 0; }
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // When the timer fires next, while it is scheduled.
    std::optional<double> fire_date() const;

private:
    struct Private {};

public:
    RunLoopTimer(Private, double interval, bool repeats, Action action);

private:
    void _schedule_at(const std::shared_ptr<Clock>& clock, double deadline);
    void _unschedule();
    void _fire(double deadline);

    double interval_;
    bool repeats_;
    Action action_;
    bool valid_ = true;
    std::weak_ptr<Clock> clock_;
    Clock::TaskId task_ = 0;
    double deadline_ = 0;
};

}  // namespace platform
