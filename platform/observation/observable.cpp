#include "platform/observation/observable.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace platform {

Observable::Observable(std::initializer_list<std::string> keys) : registry_(std::make_shared<Registry>()) {
    registry_->keys.assign(keys.begin(), keys.end());
    registry_->observers.resize(registry_->keys.size());
}

Observable::~Observable() {
    // Observers keep only a weak reference to the registry; they notice. A
    // notification in progress still needs it: it goes when that ends.
    auto& registry = *registry_;
    if (registry.notifying > 0) registry.kept_while_notifying = std::move(registry_);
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
    // Only the registry is used once the first callback has run: an observer
    // may drop the last owner of the object that holds this observable, and
    // the registry then stays until the notification ends.
    Registry* registry = registry_.get();
    auto& stack = registry->pending;
    auto pending =
        std::find_if(stack.rbegin(), stack.rend(), [&](const auto& entry) { return entry.first == key.index(); });
    if (pending == stack.rend()) {
        throw std::logic_error("Change of " + registry->keys[key.index()] + " completed without being announced");
    }
    KeyValueChange change{registry->keys[key.index()], std::move(pending->second), std::move(new_value)};
    stack.erase(std::next(pending).base());

    auto& list = registry->observers[key.index()];
    if (list.empty()) return;
    // A snapshot: observers may add and remove observations while they run.
    // The entries stay in the list until the notifications end, so an
    // observer destroyed meanwhile is skipped through its entry's flag.
    std::vector<Entry*> snapshot;
    if (!registry->spare_snapshots.empty()) {
        snapshot = std::move(registry->spare_snapshots.back());
        registry->spare_snapshots.pop_back();
    }
    for (const auto& entry : list) snapshot.push_back(entry.get());
    struct Notifying {
        Registry& registry;
        explicit Notifying(Registry& r) : registry(r) { ++registry.notifying; }
        ~Notifying() {
            if (--registry.notifying > 0) return;
            if (registry.removed_while_notifying) registry.forget_inactive();
            // Last: this may destroy the registry.
            auto orphaned = std::move(registry.kept_while_notifying);
        }
        Notifying(const Notifying&) = delete;
        Notifying& operator=(const Notifying&) = delete;
    } notifying(*registry);
    for (Entry* entry : snapshot) {
        if (entry->active) entry->callback(change);
    }
    snapshot.clear();
    registry->spare_snapshots.push_back(std::move(snapshot));
}

std::size_t Observable::observer_count(const std::string& key) const {
    const auto index = index_of(key);
    if (index == registry_->keys.size()) return 0;
    const auto& list = registry_->observers[index];
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const auto& entry) { return entry->active; }));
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
    if (notifying > 0) {
        // A notification may be about to pass over it.
        removed_while_notifying = true;
        return;
    }
    std::erase(observers[entry->key], entry);
}

void Observable::Registry::forget_inactive() {
    removed_while_notifying = false;
    // Released once the lists are whole again: a callback may own objects
    // that observe this registry.
    std::vector<std::shared_ptr<Entry>> forgotten;
    for (auto& list : observers) {
        auto inactive =
            std::stable_partition(list.begin(), list.end(), [](const auto& entry) { return entry->active; });
        std::move(inactive, list.end(), std::back_inserter(forgotten));
        list.erase(inactive, list.end());
    }
}

}  // namespace platform
