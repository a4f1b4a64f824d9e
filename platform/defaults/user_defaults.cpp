#include "platform/defaults/user_defaults.h"

#include <mutex>
#include <stdexcept>

#include "platform/defaults/qsettings_user_defaults.h"

namespace platform {
namespace {

std::mutex& defaults_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<UserDefaults>& installed_defaults() {
    static auto* defaults = new std::shared_ptr<UserDefaults>();
    return *defaults;
}

}  // namespace

UserDefaults& UserDefaults::shared() {
    std::lock_guard<std::mutex> lock(defaults_mutex());
    auto& defaults = installed_defaults();
    if (!defaults) defaults = std::make_shared<QSettingsUserDefaults>();
    return *defaults;
}

std::shared_ptr<UserDefaults> UserDefaults::install(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard<std::mutex> lock(defaults_mutex());
    auto previous = std::move(installed_defaults());
    installed_defaults() = std::move(defaults);
    return previous;
}

void UserDefaults::check_storable(const std::string& key, const Value& value) {
    if (value.is_none() || value.is_bool() || value.is_integer() || value.is_real() || value.is_text()) return;
    throw std::invalid_argument("The user defaults cannot store " + value.inspect() + " under " + key);
}

Value MemoryUserDefaults::read(const std::string& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? Value() : it->second;
}

void MemoryUserDefaults::write(const std::string& key, const Value& value) {
    check_storable(key, value);
    ++write_count_;
    if (value.is_none()) {
        entries_.erase(key);
    } else {
        entries_[key] = value;
    }
}

}  // namespace platform
