#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/value.h"

namespace platform {

// What an observer of a key is told about one assignment.
struct KeyValueChange {
    std::string key;
    Value old_value;
    Value new_value;
};

// The observable side of key-value observation. An object that publishes some
// of its fields holds one of these, declares the keys it publishes, and routes
// every assignment of those fields through assign() (or a will_change /
// did_change pair around the store). Each assignment is reported to the
// observers of its key with the old and the new value, also when the value did
// not change.
//
// Observers are held weakly: the entries belong to the KeyValueObserver that
// registered them, so a destroyed observer is never called. Main thread only.
class Observable {
public:
    using Callback = std::function<void(const KeyValueChange&)>;

    explicit Observable(std::initializer_list<std::string> keys);
    ~Observable();
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // Announce, store, complete: the observers of `key` run after the store.
    template <class Field, class New>
    void assign(const std::string& key, Field& field, New&& new_value) {
        if (!has_observers(key)) {
            // Nobody to tell: no announcement to keep, only the store.
            check_published(key);
            field = std::forward<New>(new_value);
            return;
        }
        will_change(key, Value(field));
        field = std::forward<New>(new_value);
        did_change(key, Value(field));
    }

    // Announces a coming change of `key`, remembering the value before it.
    // Refuses a key that was not declared (std::invalid_argument).
    void will_change(const std::string& key, Value old_value);
    // Completes the change last announced for `key` and tells its observers.
    // Without an announcement it is a programming error (std::logic_error).
    // Touches nothing of this object once the first observer has been
    // called, so an observer may destroy the object that is notifying.
    void did_change(const std::string& key, Value new_value);

    bool publishes(const std::string& key) const;
    // Whether `key` has observations registered (live or not yet forgotten).
    bool has_observers(const std::string& key) const {
        return !registry_->observers.empty() && registry_->observers.find(key) != registry_->observers.end();
    }
    // Live observations of `key`.
    std::size_t observer_count(const std::string& key) const;

    // Shared between the observable and its observers, so that each side may
    // go away before the other.
    struct Entry {
        std::string key;
        Callback callback;
        bool active = true;
    };
    struct Registry {
        std::vector<std::string> keys;
        std::map<std::string, std::vector<std::weak_ptr<Entry>>> observers;
        // Old values of announced, not yet completed changes (innermost last).
        // A flat stack: assignments are frequent and rarely nest, so its
        // storage is reused instead of allocated per change.
        std::vector<std::pair<std::string, Value>> pending;
        // Emptied snapshot lists kept for the next notifications, one per
        // nesting level, so that a notification allocates nothing.
        std::vector<std::vector<std::weak_ptr<Entry>>> spare_snapshots;
    };
    const std::shared_ptr<Registry>& registry() const { return registry_; }

private:
    // Refuses a key that was not declared (std::invalid_argument).
    void check_published(const std::string& key) const;

    std::shared_ptr<Registry> registry_;
};

}  // namespace platform
