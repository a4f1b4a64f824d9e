#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "platform/runtime/clock.h"
#include "platform/runtime/dispatch_queue.h"

namespace platform {

// A one-shot timer source: fires its handler at most once, on its queue, when
// the wall clock passes its deadline, unless it was cancelled first.
class TimerSource : public std::enable_shared_from_this<TimerSource> {
public:
    using Handler = std::function<void()>;

    // Deadline is the wall clock now plus `seconds` (a deadline in the past
    // fires at the next turn). A negative leeway is refused with
    // std::invalid_argument.
    static std::shared_ptr<TimerSource> one_shot(std::shared_ptr<DispatchQueue> queue, double seconds, double leeway,
                                                 Handler handler);

    ~TimerSource();
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;

    // Idempotent; a handler that has not started yet will not run.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    bool fired() const { return fired_.load(); }
    double deadline() const { return deadline_; }
    double leeway() const { return leeway_; }
    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }

private:
    struct Private {};

public:
    TimerSource(Private, std::shared_ptr<Clock> clock, std::shared_ptr<DispatchQueue> queue, double deadline,
                double leeway, Handler handler);

private:
    void deliver();

    std::shared_ptr<Clock> clock_;
    std::shared_ptr<DispatchQueue> queue_;
    double deadline_;
    double leeway_;
    Handler handler_;
    Clock::TaskId task_ = 0;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> fired_{false};
};

}  // namespace platform
