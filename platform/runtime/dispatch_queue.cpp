/*
 * Implements the serial queues. The main queue hands its work to the installed clock's post. Each
 * other queue owns a Worker that it shares with its own thread: async appends to the Worker's
 * pending deque and signals wake, run_worker takes the items one at a time with the lock released,
 * and drain waits on idle. Thread-local pointers let current() and current_label() find the queue
 * whose work is running.
 */
#include "platform/runtime/dispatch_queue.h"

#include <stdexcept>

#include "platform/runtime/clock.h"

namespace platform {
namespace {

// The worker state of the queue whose work runs on this thread.
thread_local const void* t_current_worker = nullptr;
// Points at the weak reference on run_worker's stack, so it is set only while run_worker runs on
// this thread.
thread_local std::weak_ptr<DispatchQueue>* t_current_queue = nullptr;

}  // namespace

DispatchQueue::DispatchQueue(Private, std::string label, bool is_main) : label_(std::move(label)), is_main_(is_main) {}

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    // Never destroyed, so the main queue stays reachable during static teardown.
    static auto* queue =
        new std::shared_ptr<DispatchQueue>(std::make_shared<DispatchQueue>(Private{}, kMainQueueLabel, true));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::create_serial(std::string label) {
    auto queue = std::make_shared<DispatchQueue>(Private{}, label, false);
    queue->worker_ = std::make_shared<Worker>();
    queue->worker_->label = std::move(label);
    // The worker keeps only a weak reference, so the thread never keeps its own queue alive.
    queue->worker_->queue = queue;
    // The thread gets its own shared_ptr to the Worker, which is why the Worker can outlive the
    // queue object.
    queue->thread_ = std::thread(&DispatchQueue::run_worker, queue->worker_);
    return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
    if (t_current_queue) return t_current_queue->lock();
    if (is_main_thread()) return main();
    return nullptr;
}

std::string DispatchQueue::current_label() {
    if (t_current_queue) {
        // When the queue is already gone because its last owner was dropped inside its own work,
        // the label comes from the Worker, which the thread still holds.
        if (auto q = t_current_queue->lock()) return q->label();
        return static_cast<const Worker*>(t_current_worker)->label;
    }
    if (is_main_thread()) return kMainQueueLabel;
    return {};
}

DispatchQueue::~DispatchQueue() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(worker_->mutex);
        worker_->stopping = true;
    }
    worker_->wake.notify_all();
    if (std::this_thread::get_id() == thread_.get_id()) {
        // The last reference went away inside the queue's own work; the
        // worker finishes what is queued on its own.
        thread_.detach();
    } else {
        thread_.join();
    }
}

void DispatchQueue::async(Work work) {
    if (is_main_) {
        Clock::shared().post(std::move(work));
        return;
    }
    // Once the lock is released the work may run and drop the last reference
    // to this queue, so the notify must not reach the worker through `this`.
    std::shared_ptr<Worker> worker = worker_;
    {
        std::lock_guard<std::mutex> lock(worker->mutex);
        worker->pending.push_back(std::move(work));
    }
    worker->wake.notify_one();
}

void DispatchQueue::drain() {
    if (is_main_) throw std::logic_error("drain() is not for the main queue");
    if (std::this_thread::get_id() == thread_.get_id()) throw std::logic_error("drain() from the queue's own thread");
    std::unique_lock<std::mutex> lock(worker_->mutex);
    // Returns once the deque is empty and no item is running, so work submitted while this waits
    // is waited for too.
    worker_->idle.wait(lock, [this] { return worker_->pending.empty() && !worker_->busy; });
}

void DispatchQueue::run_worker(std::shared_ptr<Worker> worker) {
    std::weak_ptr<DispatchQueue> self = worker->queue;
    t_current_queue = &self;
    t_current_worker = worker.get();
    std::unique_lock<std::mutex> lock(worker->mutex);
    for (;;) {
        worker->wake.wait(lock, [&] { return worker->stopping || !worker->pending.empty(); });
        if (worker->pending.empty()) break;  // stopping, and nothing left to do
        Work work = std::move(worker->pending.front());
        worker->pending.pop_front();
        worker->busy = true;
        // The lock is released while the work runs, so async can queue more and drain can wait in
        // the meantime.
        lock.unlock();
        try {
            work();
        } catch (...) {
            report_current_exception(worker->label.c_str());
        }
        // Releasing the work before relocking matters: its captures may hold the last owner of the
        // queue, whose destructor locks this same mutex.
        work = nullptr;
        lock.lock();
        worker->busy = false;
        if (worker->pending.empty()) worker->idle.notify_all();
    }
    // Wakes any drain still waiting once the loop stops.
    worker->idle.notify_all();
    t_current_queue = nullptr;
    t_current_worker = nullptr;
}

}  // namespace platform
