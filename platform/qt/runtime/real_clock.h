#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "platform/runtime/clock.h"

namespace platform {

// The programs' clock: the system's wall clock, with work run by Qt's event
// loop on the thread of the QCoreApplication (the main thread).
//
// One timer serves every deadline: it wakes at the earliest one, or after
// `longest_step` when that is further away, so that time spent asleep (which
// Qt's monotonic timers do not count) is noticed. However many deadlines are
// pending, an idle process wakes once a step; with none, it does not wake.
// The step is as long as the shortest period the program keeps for ever (the
// central's battery refresh, 5 seconds): an idle program then wakes once for
// both, and work due while the machine slept runs at most a step after it
// wakes.
class RealClock : public Clock {
public:
    double now() const override;
    TaskId schedule_at(double deadline, Task task) override;
    void cancel(TaskId id) override;
    void post(Task task) override;

    RealClock();
    // A clock that reads the wall time from `wall_now` and waits at most
    // `longest_step` seconds before reading it again (for tests of the clock
    // itself).
    explicit RealClock(std::function<double()> wall_now, double longest_step = kLongestStep);
    ~RealClock() override;

private:
    struct State {
        std::function<double()> wall_now;
        double longest_step = kLongestStep;
        std::mutex mutex;
        TaskId next_id = 1;
        // Deadline and work of each pending task, and the same tasks in the
        // order they fall due (equal deadlines in the order scheduled).
        std::map<TaskId, std::pair<double, Task>> tasks;
        std::set<std::pair<double, TaskId>> queue;
        // A re-arm of the timer is queued on the main thread.
        bool rearm_queued = false;
        // Main thread only; owned by the application, so it goes with it.
        QPointer<QTimer> timer;
    };
    static constexpr double kLongestStep = 5.0;

    // Main thread: runs what is due, then sets the timer for the next wake-up.
    static void tick(const std::shared_ptr<State>& state);
    static void rearm(const std::shared_ptr<State>& state, double now);
    void request_rearm();

    // Queued Qt work holds the state weakly, so a clock may go away with
    // work still pending in the event loop.
    std::shared_ptr<State> state_;
};

}  // namespace platform
