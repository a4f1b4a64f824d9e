#include "platform/observation/observable.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

Observable::Observable(std::initializer_list<std::string> keys) : registry_(std::make_shared<Registry>()) {
    registry_->keys.assign(keys.begin(), keys.end());
    registry_->observers.resize(registry_->keys.size());
}

Observable::~Observable() {
    // Observers keep only a weak reference to the registry; they notice. The
    // lists stay in place: a notification in progress may still hold them.
    for (auto& list : registry_->observers) list.clear();
}

std::size_t Observable::index_of(const std::string& key) const {
    const auto& keys = registry_->keys;
    return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

Observable::Key Observable::key(const std::string& key) const {
    const auto index = index_of(key);
    if (index == registry_->keys.size()) throw std::invalid_argument("Not an observable key: " + key);
    return Key(index);
}

bool Observable::publishes(const std::string& key) const {
    return index_of(key) < registry_->keys.size();
}

bool Observable::has_observers(const std::string& key) const {
    const auto index = index_of(key);
    return index < registry_->keys.size() && has_observers(Key(index));
}

void Observable::will_change(Key key, Value old_value) {
    registry_->pending.emplace_back(key.index(), std::move(old_value));
}

void Observable::did_change(Key key, Value new_value) {
    // Everything needed after the first callback is held locally: an observer
    // may drop the last owner of the object that holds this observable.
    std::shared_ptr<Registry> registry = registry_;
    auto& stack = registry->pending;
    auto pending =
        std::find_if(stack.rbegin(), stack.rend(), [&](const auto& entry) { return entry.first == key.index(); });
    if (pending == stack.rend()) {
        throw std::logic_error("Change of " + registry->keys[key.index()] + " completed without being announced");
    }
    KeyValueChange change{registry->keys[key.index()], std::move(pending->second), std::move(new_value)};
    stack.erase(std::next(pending).base());

    // Never resized: the list stays where it is while observers run.
    auto& list = registry->observers[key.index()];
    if (list.empty()) return;
    // A snapshot: observers may add and remove observations while they run.
    // It holds each entry, so an observer destroyed meanwhile is skipped
    // through its entry's flag.
    std::vector<std::shared_ptr<Entry>> snapshot;
    if (!registry->spare_snapshots.empty()) {
        snapshot = std::move(registry->spare_snapshots.back());
        registry->spare_snapshots.pop_back();
    }
    for (const auto& weak : list)
        if (auto entry = weak.lock()) snapshot.push_back(std::move(entry));
    for (const auto& entry : snapshot) {
        if (entry->active) entry->callback(change);
    }
    snapshot.clear();
    registry->spare_snapshots.push_back(std::move(snapshot));

    // Forget the entries of observers that went away.
    std::erase_if(list, [](const std::weak_ptr<Entry>& weak) { return weak.expired(); });
}

std::size_t Observable::observer_count(const std::string& key) const {
    const auto index = index_of(key);
    if (index == registry_->keys.size()) return 0;
    const auto& list = registry_->observers[index];
    return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [](const auto& weak) {
        auto entry = weak.lock();
        return entry && entry->active;
    }));
}

void Observable::Registry::add(const std::shared_ptr<Entry>& entry) {
    auto& list = observers.at(entry->key);
    list.push_back(entry);
    if (pending.capacity() < keys.size()) pending.reserve(keys.size());
    if (spare_snapshots.empty()) spare_snapshots.emplace_back();
    auto& spare = spare_snapshots.back();
    if (spare.capacity() < list.size()) spare.reserve(list.size());
}

void Observable::Registry::remove(const std::shared_ptr<Entry>& entry) {
    if (entry->key >= observers.size()) return;
    std::erase_if(observers[entry->key], [&](const std::weak_ptr<Entry>& weak) {
        auto other = weak.lock();
        return !other || other == entry;
    });
}

}  // namespace platform
