#include "platform/timers/run_loop_timer.h"

#include <cmath>
#include <utility>

namespace platform {

RunLoopTimer::RunLoopTimer(Private, double interval, bool repeats, Action action)
    : interval_(std::isnan(interval) || interval < kMinimumInterval ? kMinimumInterval : interval),
      repeats_(repeats),
      action_(std::move(action)) {}

std::shared_ptr<RunLoopTimer> RunLoopTimer::create(double interval, bool repeats, Action action) {
    return std::make_shared<RunLoopTimer>(Private{}, interval, repeats, std::move(action));
}

std::shared_ptr<RunLoopTimer> RunLoopTimer::scheduled_timer(double interval, bool repeats, Action action) {
    auto timer = create(interval, repeats, std::move(action));
    timer->schedule();
    return timer;
}

// While a task is pending the clock holds the timer, so a timer dies only
// unscheduled or together with its clock: there is nothing to cancel here.
RunLoopTimer::~RunLoopTimer() = default;

void RunLoopTimer::schedule() {
    if (!valid_ || task_ != 0) return;
    auto clock = Clock::shared_pointer();
    clock_ = clock;
    _schedule_at(clock, clock->now() + interval_);
}

void RunLoopTimer::_schedule_at(const std::shared_ptr<Clock>& clock, double deadline) {
    deadline_ = deadline;
    // The run loop's reference: the task keeps the timer alive until it runs.
    task_ = clock->schedule_at(deadline, [self = shared_from_this(), deadline] { self->_fire(deadline); });
}

void RunLoopTimer::_unschedule() {
    Clock::TaskId task = std::exchange(task_, 0);
    if (task == 0) return;
    // Cancelling drops the run loop's reference to this timer.
    if (auto clock = clock_.lock()) clock->cancel(task);
}

void RunLoopTimer::invalidate() {
    if (!valid_) return;
    auto keep_alive = weak_from_this().lock();
    valid_ = false;
    _unschedule();
    // Whatever the action holds is let go now, not when the timer dies.
    Action released = std::move(action_);
    action_ = nullptr;
}

std::optional<double> RunLoopTimer::fire_date() const {
    if (task_ == 0) return std::nullopt;
    return deadline_;
}

void RunLoopTimer::_fire(double deadline) {
    task_ = 0;
    if (!valid_) return;
    // Moved out for the call, so that an action invalidating its own timer
    // does not destroy the function that is running; put back afterwards
    // with whatever state it keeps.
    Action action = std::move(action_);
    action_ = nullptr;
    try {
        if (action) action(*this);
    } catch (...) {
        report_current_exception("run loop timer");
    }
    if (!valid_) return;
    if (!repeats_) {
        valid_ = false;
        return;
    }
    action_ = std::move(action);
    auto clock = clock_.lock();
    if (!clock || task_ != 0) return;
    // Firings missed while the run loop was busy are skipped, not made up.
    double next = deadline + interval_;
    double now = clock->now();
    if (next <= now) next += std::ceil((now - next) / interval_) * interval_;
    if (next <= now) next += interval_;
    _schedule_at(clock, next);
}

}  // namespace platform
