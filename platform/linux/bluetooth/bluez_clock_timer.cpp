/*
 * Runs one task on the installed Clock after a delay and keeps the task's id and clock so that
 * cancel() can withdraw it. The id is cleared before the task runs, so the task may restart its
 * own timer.
 */
#include "platform/linux/bluetooth/bluez_clock_timer.h"

#include <utility>

namespace platform {

void BluezClockTimer::start(double seconds, std::function<void()> task) {
    cancel();
    auto clock = Clock::shared_pointer();
    clock_ = clock;
    id_ = clock->schedule_at(clock->now() + seconds, [this, task = std::move(task)] {
        id_.reset();
        try {
            task();
        } catch (...) {
            report_current_exception("BlueZ timer");
        }
    });
}

void BluezClockTimer::cancel() {
    if (!id_) return;
    const auto id = *std::exchange(id_, std::nullopt);
    // A clock that is gone runs nothing any more.
    if (auto clock = clock_.lock()) clock->cancel(id);
}

}  // namespace platform
