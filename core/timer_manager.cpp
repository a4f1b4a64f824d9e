#include "core/timer_manager.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

TimerManager& TimerManager::shared() {
    // Lives until the process ends; timers of the run loop refer to it.
    static TimerManager* instance = new TimerManager();
    instance->_follow_clock();
    return *instance;
}

TimerManager::Handle TimerManager::add_timer(double seconds, Block block) {
    return shared()._add(seconds, false, std::move(block));
}

TimerManager::Handle TimerManager::add_periodic(double seconds, Block block) {
    return shared()._add(seconds, true, std::move(block));
}

TimerManager::Handle TimerManager::cancel_timer(const Handle& handle) {
    return shared()._cancel(handle);
}

void TimerManager::_follow_clock() {
    auto current = platform::Clock::shared_pointer();
    if (clock_.lock() == current) return;
    std::vector<Handle> stale = std::exchange(timers_, {});
    for (const auto& record : stale) record->timer->invalidate();
    clock_ = current;
}

TimerManager::Handle TimerManager::_add(double seconds, bool repeats, Block block) {
    return _add_to_run_loops(_timer(seconds, repeats, std::move(block)));
}

TimerManager::Handle TimerManager::_timer(double seconds, bool repeats, Block block) {
    auto timer = platform::RunLoopTimer::create(seconds, repeats,
                                                [this](platform::RunLoopTimer& fired_timer) { fired(fired_timer); });
    return std::make_shared<TimerBlock>(TimerBlock{std::move(timer), std::move(block), repeats});
}

TimerManager::Handle TimerManager::_add_to_run_loops(Handle record) {
    timers_.push_back(record);
    // The one main run loop has no separate tracking mode: this single
    // scheduling also keeps the timer firing while a menu is open.
    record->timer->schedule();
    return record;
}

TimerManager::Handle TimerManager::_cancel(const Handle& handle) {
    if (!handle) return nullptr;
    if (handle->timer) handle->timer->invalidate();
    auto found = std::find(timers_.begin(), timers_.end(), handle);
    if (found == timers_.end()) return nullptr;
    std::erase(timers_, handle);
    return handle;
}

void TimerManager::fired(platform::RunLoopTimer& timer) {
    auto found = std::find_if(timers_.begin(), timers_.end(),
                              [&](const Handle& record) { return record->timer.get() == &timer; });
    if (found == timers_.end()) throw std::runtime_error("Timer wasn't found");
    // Held for the call: the callable may cancel its own record.
    Handle record = *found;
    try {
        if (record->block && record->timer->valid()) record->block(record);
    } catch (...) {
        // A one-shot timer has fired either way; its record must not outlive
        // it when the callable fails.
        if (!record->repeats) std::erase(timers_, record);
        throw;
    }
    if (record->repeats) return;
    std::erase(timers_, record);
}
