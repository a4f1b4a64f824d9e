#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/timers/run_loop_timer.h"

class TimerManagerTestAccess;

// The process-wide service for one-shot and repeating timers on the main run
// loop. Each timer's record doubles as the caller's handle: the callable gets
// it on every firing, and cancel_timer takes it back.
class TimerManager {
public:
    struct TimerBlock;
    using Handle = std::shared_ptr<TimerBlock>;
    using Block = std::function<void(Handle)>;

    // One live timer. Records are compared by identity: no two share a timer.
    struct TimerBlock {
        std::shared_ptr<platform::RunLoopTimer> timer;
        // Run on every firing with this record; may be empty.
        Block block;
        bool repeats = false;
    };

    // The one instance, created on first use and never destroyed.
    static TimerManager& shared();

    // A timer that fires once, `seconds` from now.
    static Handle add_timer(double seconds, Block block);
    // A timer that fires every `seconds`, the first time `seconds` from now.
    static Handle add_periodic(double seconds, Block block);
    // Stops the handle's timer and forgets its record. Returns the removed
    // record, or none when the manager no longer held it.
    static Handle cancel_timer(const Handle& handle);

    // The live records, in the order they were added.
    const std::vector<Handle>& timers() const { return timers_; }

private:
    friend class TimerManagerTestAccess;

    TimerManager() = default;

    Handle _add(double seconds, bool repeats, Block block);
    Handle _cancel(const Handle& handle);
    // An unscheduled timer whose firing comes back to fired().
    Handle _timer(double seconds, bool repeats, Block block);
    Handle _add_to_run_loops(Handle record);
    // The action of every timer of the manager.
    void fired(platform::RunLoopTimer& timer);
    // Timers belong to the run loop of the clock they were scheduled on; when
    // another clock has been installed since, they will never fire, and their
    // records are dropped.
    void _follow_clock();

    std::vector<Handle> timers_;
    std::weak_ptr<platform::Clock> clock_;
};
