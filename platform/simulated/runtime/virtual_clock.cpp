/*
 * Keeps time and both queues under one mutex that is released before any task runs, so a task may
 * schedule, cancel or post on this clock. Scheduled tasks are keyed by (deadline, id), with
 * deadlines_ mapping each id back to its key for cancel; posted tasks wait in a FIFO queue.
 * advance_to drains posted work, then runs due tasks one at a time, draining posted work after
 * each, and finally moves now to the target.
 */
#include "platform/simulated/runtime/virtual_clock.h"

namespace platform {

double VirtualClock::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

Clock::TaskId VirtualClock::schedule_at(double deadline, Task task) {
    std::lock_guard<std::mutex> lock(mutex_);
    TaskId id = next_id_++;
    scheduled_.emplace(std::make_pair(deadline, id), std::move(task));
    deadlines_.emplace(id, deadline);
    return id;
}

void VirtualClock::cancel(TaskId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = deadlines_.find(id);
    // An unknown id, or one already run or cancelled, is ignored.
    if (it == deadlines_.end()) return;
    scheduled_.erase(std::make_pair(it->second, id));
    deadlines_.erase(it);
}

void VirtualClock::post(Task task) {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(task));
}

bool VirtualClock::run_one_posted() {
    Task task;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (posted_.empty()) return false;
        task = std::move(posted_.front());
        posted_.pop_front();
    }
    // The task was taken out under the lock and runs outside it; an exception is reported and the
    // queue carries on.
    try {
        task();
    } catch (...) {
        report_current_exception("posted work");
    }
    return true;
}

void VirtualClock::run_pending() {
    while (run_one_posted()) {
    }
}

void VirtualClock::advance(double seconds) {
    advance_to(now() + seconds);
}

void VirtualClock::advance_to(double target) {
    run_pending();
    for (;;) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Due means deadline at or before target; begin() is read afresh each turn, so a task
            // scheduled by a running one within the target also runs in this call.
            if (scheduled_.empty() || scheduled_.begin()->first.first > target) break;
            auto it = scheduled_.begin();
            // Time never goes back: with now at 100, a task due at 90 runs while now still reads
            // 100.
            if (it->first.first > now_) now_ = it->first.first;
            task = std::move(it->second);
            deadlines_.erase(it->first.second);
            scheduled_.erase(it);
        }
        try {
            task();
        } catch (...) {
            report_current_exception("timer");
        }
        run_pending();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A target earlier than now leaves now unchanged.
        if (target > now_) now_ = target;
    }
    run_pending();
}

std::size_t VirtualClock::scheduled_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return scheduled_.size();
}

std::size_t VirtualClock::posted_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return posted_.size();
}

std::optional<double> VirtualClock::next_deadline() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (scheduled_.empty()) return std::nullopt;
    return scheduled_.begin()->first.first;
}

}  // namespace platform
