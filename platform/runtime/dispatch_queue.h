#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// A labelled serial queue. The main queue runs its work on the main thread
// through the clock's run loop; every other queue runs its work, one item at a
// time, on a thread of its own.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Work = std::function<void()>;

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> create_serial(std::string label);
    // The queue whose work is running on this thread; the main thread outside
    // queue work is on the main queue. A thread that belongs to no queue
    // answers none.
    static std::shared_ptr<DispatchQueue> current();
    // The label of the current queue, or the empty text on a foreign thread.
    static std::string current_label();

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return label_; }
    bool is_main() const { return is_main_; }

    // Submits work and returns at once.
    void async(Work work);
    // Waits until everything submitted before this call has run. Not for the
    // main queue, nor from the queue's own thread.
    void drain();

private:
    struct Private {};

public:
    DispatchQueue(Private, std::string label, bool is_main);

private:
    // Shared with the worker thread, which may outlive the queue object when
    // the last reference to the queue is dropped by the queue's own work.
    struct Worker {
        std::string label;
        std::weak_ptr<DispatchQueue> queue;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<Work> pending;
        bool busy = false;
        bool stopping = false;
    };
    static void run_worker(std::shared_ptr<Worker> worker);

    std::string label_;
    bool is_main_;
    std::shared_ptr<Worker> worker_;
    std::thread thread_;
};

// The label of the main queue.
inline constexpr const char* kMainQueueLabel = "main-thread";

}  // namespace platform
