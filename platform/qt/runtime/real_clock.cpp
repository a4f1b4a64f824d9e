#include "platform/qt/runtime/real_clock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace platform {
namespace {

QCoreApplication& application() {
    auto* app = QCoreApplication::instance();
    if (!app) throw std::logic_error("The real clock needs a QCoreApplication to run its work");
    return *app;
}

double wall_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

RealClock::RealClock() : RealClock(&wall_now) {}

RealClock::RealClock(std::function<double()> wall_now) : state_(std::make_shared<State>()) {
    state_->wall_now = std::move(wall_now);
}

double RealClock::now() const {
    return state_->wall_now();
}

Clock::TaskId RealClock::schedule_at(double deadline, Task task) {
    auto& app = application();
    TaskId id;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        id = state_->next_id++;
        state_->tasks.emplace(id, std::move(task));
    }
    std::weak_ptr<State> weak = state_;
    // Timers belong to the main thread's event loop, whichever thread asks.
    QMetaObject::invokeMethod(
        &app, [weak, id, deadline] { wait_for(weak, id, deadline); }, Qt::QueuedConnection);
    return id;
}

void RealClock::wait_for(const std::weak_ptr<State>& weak, TaskId id, double deadline) {
    auto state = weak.lock();
    if (!state) return;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->tasks.find(id) == state->tasks.end()) return;  // cancelled
    }
    double remaining = deadline - state->wall_now();
    if (remaining <= 0) {
        // Due work runs from a timer, after work posted before it.
        QTimer::singleShot(0, Qt::PreciseTimer, QCoreApplication::instance(), [weak, id] { fire(weak, id); });
        return;
    }
    // Qt's timers count monotonic time, which stands still while the
    // machine sleeps, and deadlines are wall-clock times: wait in steps of
    // at most a second and read the wall clock again after each.
    double delay_ms = std::ceil(std::min(remaining, kLongestStep) * 1000.0);
    int ms = static_cast<int>(std::clamp(delay_ms, 1.0, static_cast<double>(INT_MAX)));
    QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(),
                       [weak, id, deadline] { wait_for(weak, id, deadline); });
}

void RealClock::fire(const std::weak_ptr<State>& weak, TaskId id) {
    auto state = weak.lock();
    if (!state) return;
    Task task;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        auto it = state->tasks.find(id);
        if (it == state->tasks.end()) return;
        task = std::move(it->second);
        state->tasks.erase(it);
    }
    try {
        task();
    } catch (...) {
        report_current_exception("timer");
    }
}

void RealClock::cancel(TaskId id) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->tasks.erase(id);
}

void RealClock::post(Task task) {
    QMetaObject::invokeMethod(
        &application(),
        [task = std::move(task)] {
            try {
                task();
            } catch (...) {
                report_current_exception("posted work");
            }
        },
        Qt::QueuedConnection);
}

}  // namespace platform
