/*
 * Implements one-shot timers on top of the installed clock. one_shot schedules a clock task that
 * holds the timer only weakly. When that task runs, it calls deliver directly for the main queue,
 * or posts deliver to the timer's serial queue. deliver and cancel share the atomic cancelled and
 * fired flags, so the handler runs at most once.
 */
#include "platform/runtime/timer_source.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace platform {

TimerSource::TimerSource(Private, std::shared_ptr<Clock> clock, std::shared_ptr<DispatchQueue> queue, double deadline,
                         double leeway, Handler handler)
    : clock_(std::move(clock)),
      queue_(std::move(queue)),
      deadline_(deadline),
      leeway_(leeway),
      handler_(std::move(handler)) {}

std::shared_ptr<TimerSource> TimerSource::one_shot(std::shared_ptr<DispatchQueue> queue, double seconds, double leeway,
                                                   Handler handler) {
    if (!queue) throw std::invalid_argument("A timer source needs a queue");
    // NaN compares false with zero, so it is tested on its own to be refused as well.
    if (std::isnan(leeway) || leeway < 0)
        throw std::invalid_argument("Timer leeway must not be negative (got " + std::to_string(leeway) + ")");
    // The clock is taken when the timer is made, so installing another clock later does not change
    // where this timer's task is cancelled.
    auto clock = Clock::shared_pointer();
    auto timer = std::make_shared<TimerSource>(Private{}, clock, std::move(queue), clock->now() + seconds, leeway,
                                               std::move(handler));
    // A weak capture keeps the clock task from owning the timer, so a timer whose last owner is
    // gone does nothing when its task runs.
    std::weak_ptr<TimerSource> weak = timer;
    timer->task_ = clock->schedule_at(timer->deadline_, [weak] {
        auto self = weak.lock();
        if (!self || self->cancelled()) return;
        if (self->queue_->is_main()) {
            // The clock's tasks already run on the main thread.
            self->deliver();
        } else {
            self->queue_->async([self] { self->deliver(); });
        }
    });
    return timer;
}

TimerSource::~TimerSource() {
    clock_->cancel(task_);
}

void TimerSource::deliver() {
    // exchange sets fired and answers its old value, so a second delivery stops here.
    if (cancelled_.load() || fired_.exchange(true)) return;
    // The handler may cancel this very source (or drop the last owner);
    // keep the handler alive for the length of the call.
    Handler handler = handler_;
    handler();
}

void TimerSource::cancel() {
    if (cancelled_.exchange(true)) return;
    clock_->cancel(task_);
}

}  // namespace platform
