#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/runtime/value.h"

namespace platform {

struct Notification {
    std::string name;
    // The sender's object: a phone record, a settings key, or nothing.
    std::any object;
    std::map<std::string, Value> user_info;
};

class NotificationCenter;

// Names one observation. Copyable; an empty token, or one already removed,
// is ignored by remove_observer.
class ObserverToken {
public:
    ObserverToken() = default;
    bool empty() const { return !entry_; }
    explicit operator bool() const { return !empty(); }
    friend bool operator==(const ObserverToken& a, const ObserverToken& b) { return a.entry_ == b.entry_; }

private:
    friend class NotificationCenter;
    struct Entry;
    explicit ObserverToken(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
};

// Owns one observation and removes it when destroyed.
class Observation {
public:
    Observation() = default;
    Observation(NotificationCenter& center, ObserverToken token) : center_(&center), token_(std::move(token)) {}
    ~Observation() { reset(); }
    Observation(Observation&& other) noexcept;
    Observation& operator=(Observation&& other) noexcept;
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;

    void reset();
    bool active() const { return !token_.empty(); }

private:
    NotificationCenter* center_ = nullptr;
    ObserverToken token_;
};

// An in-process notification centre. Posting is synchronous: the observers of
// the name run inside post(), on the main thread, in the order they were added.
// An observer may remove any observation (its own included) and add new ones
// while a post runs; removed observers are not called afterwards, new ones
// hear only later posts.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    virtual ~NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's default centre.
    static NotificationCenter& default_center();

    // Observes `name` from any sender.
    [[nodiscard]] ObserverToken add_observer(const std::string& name, Handler handler);
    [[nodiscard]] Observation observe(const std::string& name, Handler handler);
    void remove_observer(const ObserverToken& token);

    // Off the main thread the post is handed to the main thread and runs there
    // later; on it, the observers have all run when post() returns.
    void post(const std::string& name, std::any object = {}, std::map<std::string, Value> user_info = {});
    void post(const Notification& notification);

    std::size_t observer_count(const std::string& name) const;

private:
    // Machines confined to other queues add and remove their observers from
    // their own threads while the main thread posts.
    mutable std::mutex mutex_;
    // Copy on write: a post takes the current list without copying it, and
    // adding or removing an observer makes a new list.
    using ObserverList = std::vector<std::shared_ptr<ObserverToken::Entry>>;
    std::map<std::string, std::shared_ptr<const ObserverList>, std::less<>> observers_;

    // The observers of `name` now, or null when there are none.
    std::shared_ptr<const ObserverList> observers_of(const std::string& name) const;
    // Calls each observer of the snapshot still active.
    static void deliver(const ObserverList& snapshot, const Notification& notification);
};

// The system-wide centre. In-process here; platform backends post the
// system's own notifications (the screen being locked or unlocked) into it.
class DistributedNotificationCenter : public NotificationCenter {
public:
    static DistributedNotificationCenter& default_center();
};

}  // namespace platform
