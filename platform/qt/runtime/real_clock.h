#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/runtime/clock.h"

namespace platform {

// The programs' clock: the system's wall clock, with work run by Qt's event
// loop on the thread of the QCoreApplication (the main thread).
class RealClock : public Clock {
public:
    double now() const override;
    TaskId schedule_at(double deadline, Task task) override;
    void cancel(TaskId id) override;
    void post(Task task) override;

    RealClock();
    // A clock that reads the wall time from `wall_now` (for tests of the
    // clock itself).
    explicit RealClock(std::function<double()> wall_now);

private:
    struct State {
        std::function<double()> wall_now;
        std::mutex mutex;
        TaskId next_id = 1;
        std::unordered_map<TaskId, Task> tasks;
    };
    // The longest single wait before the wall clock is read again.
    static constexpr double kLongestStep = 1.0;
    // Runs the task once the wall clock has reached its deadline.
    static void wait_for(const std::weak_ptr<State>& state, TaskId id, double deadline);
    static void fire(const std::weak_ptr<State>& state, TaskId id);

    // Queued Qt work holds the state weakly, so a clock may go away with
    // timers still pending in the event loop.
    std::shared_ptr<State> state_;
};

}  // namespace platform
