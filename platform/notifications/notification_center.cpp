#include "platform/notifications/notification_center.h"

#include <atomic>

#include "platform/runtime/clock.h"

namespace platform {

struct ObserverToken::Entry {
    NotificationCenter* center;
    std::string name;
    NotificationCenter::Handler handler;
    std::atomic<bool> active{true};
};

Observation::Observation(Observation&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), token_(std::exchange(other.token_, ObserverToken())) {}

Observation& Observation::operator=(Observation&& other) noexcept {
    if (this != &other) {
        reset();
        center_ = std::exchange(other.center_, nullptr);
        token_ = std::exchange(other.token_, ObserverToken());
    }
    return *this;
}

void Observation::reset() {
    if (center_ && token_) center_->remove_observer(token_);
    token_ = ObserverToken();
    center_ = nullptr;
}

NotificationCenter& NotificationCenter::default_center() {
    // Never destroyed: observations held by other long-lived objects may be
    // released during process teardown.
    static auto* center = new NotificationCenter();
    return *center;
}

DistributedNotificationCenter& DistributedNotificationCenter::default_center() {
    static auto* center = new DistributedNotificationCenter();
    return *center;
}

ObserverToken NotificationCenter::add_observer(const std::string& name, Handler handler) {
    auto entry = std::make_shared<ObserverToken::Entry>();
    entry->center = this;
    entry->name = name;
    entry->handler = std::move(handler);
    std::lock_guard<std::mutex> lock(mutex_);
    auto& list = observers_[name];
    auto grown = list ? std::make_shared<ObserverList>(*list) : std::make_shared<ObserverList>();
    grown->push_back(entry);
    list = std::move(grown);
    return ObserverToken(entry);
}

Observation NotificationCenter::observe(const std::string& name, Handler handler) {
    return Observation(*this, add_observer(name, std::move(handler)));
}

void NotificationCenter::remove_observer(const ObserverToken& token) {
    auto& entry = token.entry_;
    if (!entry || entry->center != this || !entry->active.exchange(false)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = observers_.find(entry->name);
    if (it == observers_.end()) return;
    auto shrunk = std::make_shared<ObserverList>(*it->second);
    std::erase(*shrunk, entry);
    if (shrunk->empty()) {
        observers_.erase(it);
    } else {
        it->second = std::move(shrunk);
    }
}

void NotificationCenter::post(const std::string& name, std::any object, std::map<std::string, Value> user_info) {
    if (!is_main_thread()) {
        post(Notification{name, std::move(object), std::move(user_info)});
        return;
    }
    // Nothing is built for a name that nobody observes.
    auto snapshot = observers_of(name);
    if (!snapshot) return;
    deliver(*snapshot, Notification{name, std::move(object), std::move(user_info)});
}

void NotificationCenter::post(const Notification& notification) {
    if (!is_main_thread()) {
        Clock::shared().post([this, notification] { post(notification); });
        return;
    }
    if (auto snapshot = observers_of(notification.name)) deliver(*snapshot, notification);
}

std::shared_ptr<const NotificationCenter::ObserverList> NotificationCenter::observers_of(
    const std::string& name) const {
    // The list as it is now; observers may change the centre's lists while
    // they run without disturbing this delivery.
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = observers_.find(name);
    if (it == observers_.end()) return nullptr;
    return it->second;
}

void NotificationCenter::deliver(const ObserverList& snapshot, const Notification& notification) {
    for (const auto& entry : snapshot) {
        if (!entry->active) continue;
        // The snapshot keeps the entry, and so its handler, alive even if
        // the observer removes itself.
        entry->handler(notification);
    }
}

std::size_t NotificationCenter::observer_count(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = observers_.find(name);
    return it == observers_.end() ? 0 : it->second->size();
}

}  // namespace platform
