#include "platform/observation/key_value_observer.h"

#include <utility>

namespace platform {

KeyValueObserver::~KeyValueObserver() {
    unobserve_all();
}

void KeyValueObserver::observe(Observable& observable, const std::string& key, Callback callback) {
    const auto found = observable.key(key);
    auto entry = std::make_shared<Observable::Entry>(Observable::Entry{found.index(), std::move(callback)});
    const auto& registry = observable.registry();
    registry->add(entry);
    observations_.push_back(Held{registry, std::move(entry)});
}

void KeyValueObserver::unobserve_all() {
    // Taken out first: a callback dropped here may own (and so destroy) this
    // observer's owner, or register new observations.
    std::vector<Held> held = std::exchange(observations_, {});
    for (auto& observation : held) {
        observation.entry->active = false;
        if (auto registry = observation.registry.lock()) registry->remove(observation.entry);
    }
}

}  // namespace platform
