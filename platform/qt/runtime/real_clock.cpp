#include "platform/qt/runtime/real_clock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <vector>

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

RealClock::RealClock(std::function<double()> wall_now, double longest_step) : state_(std::make_shared<State>()) {
    state_->wall_now = std::move(wall_now);
    state_->longest_step = longest_step;
}

RealClock::~RealClock() {
    // The timer lives on the main thread; it is released there.
    if (QPointer<QTimer> timer = state_->timer) timer->deleteLater();
}

double RealClock::now() const {
    return state_->wall_now();
}

Clock::TaskId RealClock::schedule_at(double deadline, Task task) {
    application();
    TaskId id;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        id = state_->next_id++;
        state_->tasks.emplace(id, std::make_pair(deadline, std::move(task)));
        state_->queue.emplace(deadline, id);
    }
    request_rearm();
    return id;
}

void RealClock::request_rearm() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->rearm_queued) return;
        state_->rearm_queued = true;
    }
    std::weak_ptr<State> weak = state_;
    // The timer belongs to the main thread's event loop, whichever thread asks.
    QMetaObject::invokeMethod(
        &application(),
        [weak] {
            auto state = weak.lock();
            if (!state) return;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->rearm_queued = false;
            }
            rearm(state, state->wall_now());
        },
        Qt::QueuedConnection);
}

void RealClock::rearm(const std::shared_ptr<State>& state, double now) {
    double earliest;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->queue.empty()) {
            if (state->timer) state->timer->stop();
            return;
        }
        earliest = state->queue.begin()->first;
    }
    if (!state->timer) {
        auto* timer = new QTimer(&application());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        std::weak_ptr<State> weak = state;
        QObject::connect(timer, &QTimer::timeout, timer, [weak] {
            if (auto locked = weak.lock()) tick(locked);
        });
        state->timer = timer;
    }
    // Due work runs from the timer, after work posted before it. Deadlines
    // are wall-clock times and Qt's timers count monotonic time, which stands
    // still while the machine sleeps: the wait is at most one step, and the
    // wall clock is read again after it.
    const double remaining = std::max(0.0, earliest - now);
    const double delay_ms = remaining <= 0 ? 0.0 : std::ceil(std::min(remaining, state->longest_step) * 1000.0);
    state->timer->start(static_cast<int>(std::clamp(delay_ms, 0.0, static_cast<double>(INT_MAX))));
}

void RealClock::tick(const std::shared_ptr<State>& state) {
    const double now = state->wall_now();
    // What is due now, in deadline order; work scheduled while it runs waits
    // for the next wake-up, even if already due.
    std::vector<TaskId> due;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        for (const auto& [deadline, id] : state->queue) {
            if (deadline > now) break;
            due.push_back(id);
        }
    }
    for (TaskId id : due) {
        Task task;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            auto it = state->tasks.find(id);
            if (it == state->tasks.end()) continue;  // cancelled by earlier work
            task = std::move(it->second.second);
            state->queue.erase({it->second.first, id});
            state->tasks.erase(it);
        }
        try {
            task();
        } catch (...) {
            report_current_exception("timer");
        }
    }
    rearm(state, due.empty() ? now : state->wall_now());
}

void RealClock::cancel(TaskId id) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto it = state_->tasks.find(id);
    if (it == state_->tasks.end()) return;
    state_->queue.erase({it->second.first, id});
    state_->tasks.erase(it);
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
