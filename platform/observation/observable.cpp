#include "platform/observation/observable.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

Observable::Observable(std::initializer_list<std::string> keys) : registry_(std::make_shared<Registry>()) {
    registry_->keys.assign(keys.begin(), keys.end());
}

Observable::~Observable() {
    // Observers keep only a weak reference to the registry; they notice.
    registry_->observers.clear();
}

bool Observable::publishes(const std::string& key) const {
    return std::find(registry_->keys.begin(), registry_->keys.end(), key) != registry_->keys.end();
}

void Observable::check_published(const std::string& key) const {
    if (!publishes(key)) throw std::invalid_argument("Not an observable key: " + key);
}

void Observable::will_change(const std::string& key, Value old_value) {
    check_published(key);
    registry_->pending.emplace_back(key, std::move(old_value));
}

void Observable::did_change(const std::string& key, Value new_value) {
    // Everything needed after the first callback is held locally: an observer
    // may drop the last owner of the object that holds this observable.
    std::shared_ptr<Registry> registry = registry_;
    auto& stack = registry->pending;
    auto pending = std::find_if(stack.rbegin(), stack.rend(), [&](const auto& entry) { return entry.first == key; });
    if (pending == stack.rend()) throw std::logic_error("Change of " + key + " completed without being announced");
    KeyValueChange change{key, std::move(pending->second), std::move(new_value)};
    stack.erase(std::next(pending).base());

    auto found = registry->observers.find(key);
    if (found == registry->observers.end()) return;
    // A snapshot: observers may add and remove observations while they run.
    std::vector<std::weak_ptr<Entry>> snapshot;
    if (!registry->spare_snapshots.empty()) {
        snapshot = std::move(registry->spare_snapshots.back());
        registry->spare_snapshots.pop_back();
    }
    snapshot.assign(found->second.begin(), found->second.end());
    for (const auto& weak : snapshot) {
        std::shared_ptr<Entry> entry = weak.lock();
        if (!entry || !entry->active) continue;
        entry->callback(change);
    }
    snapshot.clear();
    registry->spare_snapshots.push_back(std::move(snapshot));

    // Forget the entries of observers that went away.
    found = registry->observers.find(key);
    if (found == registry->observers.end()) return;
    std::erase_if(found->second, [](const std::weak_ptr<Entry>& weak) { return weak.expired(); });
    if (found->second.empty()) registry->observers.erase(found);
}

std::size_t Observable::observer_count(const std::string& key) const {
    auto found = registry_->observers.find(key);
    if (found == registry_->observers.end()) return 0;
    return static_cast<std::size_t>(std::count_if(found->second.begin(), found->second.end(), [](const auto& weak) {
        auto entry = weak.lock();
        return entry && entry->active;
    }));
}

}  // namespace platform
