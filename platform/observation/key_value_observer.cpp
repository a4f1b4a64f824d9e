#include "platform/observation/key_value_observer.h"

#include <stdexcept>
#include <utility>

namespace platform {

KeyValueObserver::~KeyValueObserver() {
    unobserve_all();
}

void KeyValueObserver::observe(Observable& observable, const std::string& key, Callback callback) {
    if (!observable.publishes(key)) throw std::invalid_argument("Not an observable key: " + key);
    auto entry = std::make_shared<Observable::Entry>(Observable::Entry{key, std::move(callback)});
    const auto& registry = observable.registry();
    registry->observers[key].push_back(entry);
    observations_.push_back(Held{registry, std::move(entry)});
}

void KeyValueObserver::unobserve_all() {
    // Taken out first: a callback dropped here may own (and so destroy) this
    // observer's owner, or register new observations.
    std::vector<Held> held = std::exchange(observations_, {});
    for (auto& observation : held) {
        observation.entry->active = false;
        auto registry = observation.registry.lock();
        if (!registry) continue;
        auto found = registry->observers.find(observation.entry->key);
        if (found == registry->observers.end()) continue;
        std::erase_if(found->second, [&](const std::weak_ptr<Observable::Entry>& weak) {
            auto other = weak.lock();
            return !other || other == observation.entry;
        });
        if (found->second.empty()) registry->observers.erase(found);
    }
}

}  // namespace platform
