#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/runtime/facility.h"

namespace platform {

// The one source of time and of "run this on the main thread later" for the
// whole process. Programs run on a RealClock driven by Qt's event loop; tests
// install a VirtualClock and advance it by hand.
class Clock : public Facility<Clock> {
public:
    static constexpr const char* kFacilityName = "clock";

    using TaskId = std::uint64_t;
    using Task = std::function<void()>;

    virtual ~Clock() = default;

    // Wall-clock time in seconds since the epoch.
    virtual double now() const = 0;
    // Runs the task on the main thread once the wall clock reaches the
    // deadline. Safe to call from any thread.
    virtual TaskId schedule_at(double deadline, Task task) = 0;
    // A task that has not run yet never runs. Unknown ids are ignored.
    virtual void cancel(TaskId id) = 0;
    // Runs the task on the main thread at the next turn of the run loop.
    virtual void post(Task task) = 0;
};

// Installs a clock for a scope and puts the previous one back afterwards.
class ScopedClock {
public:
    explicit ScopedClock(std::shared_ptr<Clock> clock) : previous_(Clock::install(std::move(clock))) {}
    ~ScopedClock() { Clock::install(std::move(previous_)); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    std::shared_ptr<Clock> previous_;
};

// True on the thread that runs the main queue.
bool is_main_thread();

// Work that the run loop calls into (timers, queued work, notifications) must
// not let an exception unwind into Qt: such boundaries catch, report one line
// through this hook and go on. The default writes the line to standard error.
using ExceptionReporter = std::function<void(const std::string& line)>;
void set_exception_reporter(ExceptionReporter reporter);
// Call from inside a catch block.
void report_current_exception(const char* where) noexcept;

}  // namespace platform
