#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Owns one registration with a ListenerList and removes it when destroyed.
// It may outlive the list it came from.
class ListenerSubscription {
public:
    ListenerSubscription() = default;
    explicit ListenerSubscription(std::function<void()> remove) : remove_(std::move(remove)) {}
    ~ListenerSubscription() { reset(); }
    ListenerSubscription(ListenerSubscription&& other) noexcept : remove_(std::exchange(other.remove_, nullptr)) {}
    ListenerSubscription& operator=(ListenerSubscription&& other) noexcept {
        if (this != &other) {
            reset();
            remove_ = std::exchange(other.remove_, nullptr);
        }
        return *this;
    }
    ListenerSubscription(const ListenerSubscription&) = delete;
    ListenerSubscription& operator=(const ListenerSubscription&) = delete;

    void reset() {
        if (auto remove = std::exchange(remove_, nullptr)) remove();
    }
    bool active() const { return static_cast<bool>(remove_); }

private:
    std::function<void()> remove_;
};

// Callbacks told about a change of a simulated device, called in the order
// they were added. A listener may remove itself or others, or add new ones,
// while it is being called; new ones hear only later changes.
template <class... Args>
class ListenerList {
public:
    using Listener = std::function<void(Args...)>;

    [[nodiscard]] ListenerSubscription add(Listener listener) {
        auto id = next_id_++;
        listeners_->emplace(id, std::make_shared<Listener>(std::move(listener)));
        std::weak_ptr<Map> weak = listeners_;
        return ListenerSubscription([weak, id] {
            if (auto map = weak.lock()) map->erase(id);
        });
    }

    void notify(Args... args) const {
        // Held locally: a listener may drop the owner of this list.
        auto map = listeners_;
        std::vector<std::pair<std::uint64_t, std::shared_ptr<Listener>>> snapshot(map->begin(), map->end());
        for (const auto& [id, listener] : snapshot) {
            if (map->count(id) == 0) continue;  // removed by an earlier listener
            (*listener)(args...);
        }
    }

    std::size_t size() const { return listeners_->size(); }

private:
    using Map = std::map<std::uint64_t, std::shared_ptr<Listener>>;
    std::shared_ptr<Map> listeners_ = std::make_shared<Map>();
    std::uint64_t next_id_ = 1;
};

}  // namespace platform
