#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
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
// A key may be named by its text or, for fields assigned often, by the Key
// that key() finds once: then no text is compared per assignment.
//
// Observers are held weakly: the entries belong to the KeyValueObserver that
// registered them, so a destroyed observer is never called. Main thread only.
class Observable {
public:
    using Callback = std::function<void(const KeyValueChange&)>;

    // A declared key, by its place in the declaration.
    class Key {
    public:
        std::size_t index() const { return index_; }

    private:
        friend class Observable;
        explicit Key(std::size_t index) : index_(index) {}
        std::size_t index_;
    };

    explicit Observable(std::initializer_list<std::string> keys);
    ~Observable();
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // The declared key of that text; refuses any other (std::invalid_argument).
    Key key(const std::string& key) const;

    // Announce, store, complete: the observers of `key` run after the store.
    template <class Field, class New>
    void assign(Key key, Field& field, New&& new_value) {
        if (!has_observers(key)) {
            // Nobody to tell: no announcement to keep, only the store.
            field = std::forward<New>(new_value);
            return;
        }
        will_change(key, Value(field));
        field = std::forward<New>(new_value);
        did_change(key, Value(field));
    }
    template <class Field, class New>
    void assign(const std::string& key, Field& field, New&& new_value) {
        assign(this->key(key), field, std::forward<New>(new_value));
    }

    // Announces a coming change of `key`, remembering the value before it.
    // Refuses a key that was not declared (std::invalid_argument).
    void will_change(Key key, Value old_value);
    void will_change(const std::string& key, Value old_value) { will_change(this->key(key), std::move(old_value)); }
    // Completes the change last announced for `key` and tells its observers.
    // Without an announcement it is a programming error (std::logic_error).
    // Touches nothing of this object once the first observer has been
    // called, so an observer may destroy the object that is notifying.
    void did_change(Key key, Value new_value);
    void did_change(const std::string& key, Value new_value) { did_change(this->key(key), std::move(new_value)); }

    bool publishes(const std::string& key) const;
    // Whether `key` has observations registered (live or not yet forgotten).
    bool has_observers(Key key) const { return !registry_->observers[key.index()].empty(); }
    bool has_observers(const std::string& key) const;
    // Live observations of `key`.
    std::size_t observer_count(const std::string& key) const;

    // Shared between the observable and its observers, so that each side may
    // go away before the other.
    struct Entry {
        std::size_t key;
        Callback callback;
        bool active = true;
    };
    struct Registry {
        std::vector<std::string> keys;
        // The observations of each key, by the key's index. Held here as well
        // as by their observers, so that a notification walks them without
        // counting references: one removed while a notification of this
        // registry runs stays, inactive, until the outermost one ends.
        std::vector<std::vector<std::shared_ptr<Entry>>> observers;
        // Old values of announced, not yet completed changes (innermost last).
        // A flat stack: assignments are frequent and rarely nest, so its
        // storage is reused instead of allocated per change.
        std::vector<std::pair<std::size_t, Value>> pending;
        // Emptied snapshot lists kept for the next notifications, one per
        // nesting level, so that a notification allocates nothing.
        std::vector<std::vector<Entry*>> spare_snapshots;
        // Notifications of this registry in progress, nested.
        int notifying = 0;
        // Some observation was removed while a notification ran.
        bool removed_while_notifying = false;
        // The registry of an observable destroyed while a notification ran,
        // kept until the outermost one ends.
        std::shared_ptr<Registry> kept_while_notifying;

        // Registers an observation of the entry's key, and makes room for
        // one notification of it, so that the first one allocates nothing
        // either.
        void add(const std::shared_ptr<Entry>& entry);
        // Forgets an entry that has been made inactive: at once, or when the
        // notifications in progress have ended.
        void remove(const std::shared_ptr<Entry>& entry);
        // Forgets every inactive entry.
        void forget_inactive();
    };
    const std::shared_ptr<Registry>& registry() const { return registry_; }

private:
    // The index of a declared key; the count of keys for any other text.
    std::size_t index_of(const std::string& key) const;

    std::shared_ptr<Registry> registry_;
};

}  // namespace platform
