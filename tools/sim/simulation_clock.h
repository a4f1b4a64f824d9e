#pragma once

#include <functional>

#include "platform/simulated/runtime/virtual_clock.h"

// The simulator's virtual clock: after each task it runs, it calls
// a hook, so that what the work wrote can be reported with its time.
class SimulationClock : public platform::VirtualClock {
public:
    void set_after_task(std::function<void()> hook) { after_task_ = std::move(hook); }

    TaskId schedule_at(double deadline, Task task) override {
        return VirtualClock::schedule_at(deadline, wrap(std::move(task)));
    }
    void post(Task task) override { VirtualClock::post(wrap(std::move(task))); }

private:
    Task wrap(Task task) {
        return [this, task = std::move(task)] {
            task();
            if (after_task_) after_task_();
        };
    }

    std::function<void()> after_task_;
};
