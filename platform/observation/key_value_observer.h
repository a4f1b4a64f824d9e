#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/observation/observable.h"

namespace platform {

// The observing side of key-value observation: an object that a client owns
// (typically as a member) and through which it registers its callbacks. The
// registrations live exactly as long as this object, or until unobserve_all():
// a destroyed observer is never called, so a callback may refer to its owner
// without keeping it alive. An observable destroyed first is simply forgotten.
//
// A callback may call unobserve_all() (or destroy the observer) while it runs;
// callbacks of this observer not yet reached in that notification are then not
// called. Main thread only.
class KeyValueObserver {
public:
    using Callback = Observable::Callback;

    KeyValueObserver() = default;
    ~KeyValueObserver();
    KeyValueObserver(const KeyValueObserver&) = delete;
    KeyValueObserver& operator=(const KeyValueObserver&) = delete;

    // From now on, every assignment of `key` of `observable` calls `callback`
    // with the old and the new value. Nothing is called at registration. A
    // key that the observable does not publish is refused with
    // std::invalid_argument.
    void observe(Observable& observable, const std::string& key, Callback callback);
    // The same for an object that exposes its Observable as observable().
    template <class Object>
    requires requires(Object& object) {
        { object.observable() } -> std::same_as<Observable&>;
    }
    void observe(Object& object, const std::string& key, Callback callback) {
        observe(object.observable(), key, std::move(callback));
    }

    // Removes every observation registered through this observer.
    void unobserve_all();

    // Observations registered and not removed (including those of observables
    // that have gone away since).
    std::size_t observation_count() const { return observations_.size(); }

private:
    struct Held {
        std::weak_ptr<Observable::Registry> registry;
        std::shared_ptr<Observable::Entry> entry;
    };
    std::vector<Held> observations_;
};

}  // namespace platform
