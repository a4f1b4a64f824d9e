#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/runtime/clock.h"

namespace platform {

// Time that moves only when a test (or the simulator) says so. Due work runs
// on the calling thread, in deadline order (ties in the order scheduled), with
// now() reading each task's own deadline while it runs.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(double start = 1'700'000'000.0) : now_(start) {}

    double now() const override;
    TaskId schedule_at(double deadline, Task task) override;
    void cancel(TaskId id) override;
    void post(Task task) override;

    // Runs posted work, then every task due within the next `seconds`.
    void advance(double seconds);
    void advance_to(double deadline);
    // Runs posted work (and what it posts in turn) without moving time.
    void run_pending();

    std::size_t scheduled_count() const;
    std::size_t posted_count() const;
    // Deadline of the earliest scheduled task, if any.
    std::optional<double> next_deadline() const;

private:
    bool run_one_posted();

    mutable std::mutex mutex_;
    double now_;
    TaskId next_id_ = 1;
    // (deadline, id) orders by deadline, then by scheduling order.
    std::map<std::pair<double, TaskId>, Task> scheduled_;
    std::map<TaskId, double> deadlines_;
    std::deque<Task> posted_;
};

}  // namespace platform
