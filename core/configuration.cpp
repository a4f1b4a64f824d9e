#include "core/configuration.h"

#include <atomic>
#include <exception>
#include <map>
#include <mutex>

#include "platform/defaults/preferences.h"
#include "platform/notifications/notification_center.h"
#include "platform/system/system_log.h"
#include "platform/text/bounded_text.h"

namespace configuration {

platform::Value Default::value() const {
    switch (kind) {
        case Kind::flag:
            return platform::Value(flag);
        case Kind::integer:
            return platform::Value(integer);
        case Kind::text:
            return text ? platform::Value(*text) : platform::Value();
    }
    return {};
}

Flag::Result Flag::from(const platform::Value& value) {
    return value.truthy();
}

Integer::Result Integer::from(const platform::Value& value) {
    return value.as_integer();
}

Text::Result Text::from(const platform::Value& value) {
    if (value.is_none()) return std::nullopt;
    // An entry written by hand may read back as a number; its text is meant.
    return value.to_s();
}

bool accepts(Default::Kind kind, const platform::Value& value) {
    switch (kind) {
        case Default::Kind::flag:
            return value.is_bool();
        case Default::Kind::integer:
            // A number past 64 bits, or with a fraction, reads back as a real.
            return value.is_integer();
        case Default::Kind::text:
            return value.is_text() || value.is_number() || value.is_bool();
    }
    return false;
}

}  // namespace configuration

namespace {

const char* kind_text(configuration::Default::Kind kind) {
    switch (kind) {
        case configuration::Default::Kind::flag:
            return "true or false";
        case configuration::Default::Kind::integer:
            return "an integer";
        case configuration::Default::Kind::text:
            return "a text";
    }
    return "a value";
}

// One line for each unusable value found, not one for every read: the
// decision maker reads some settings on every report of the phone. Once the
// setting reads well again it is forgotten, so a later unusable value is told
// again.
class UnusableValues {
public:
    // True the first time `stored` is met under the key.
    bool first_time(std::string_view key, const platform::Value& stored) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto [place, added] = reported_.try_emplace(key, stored);
        if (!added && place->second == stored) return false;
        place->second = stored;
        any_.store(true, std::memory_order_relaxed);
        return true;
    }

    void forget(std::string_view key) {
        // The usual case, with nothing ever reported, takes no lock.
        if (!any_.load(std::memory_order_relaxed)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        reported_.erase(key);
        if (reported_.empty()) any_.store(false, std::memory_order_relaxed);
    }

private:
    std::mutex mutex_;
    std::map<std::string_view, platform::Value> reported_;
    std::atomic<bool> any_{false};
};

UnusableValues& unusable_values() {
    static UnusableValues values;
    return values;
}

void report_unusable(const configuration::Default& entry, const platform::Value& stored) {
    if (!unusable_values().first_time(entry.key, stored)) return;
    const std::string line = "The setting " + std::string(entry.key) + " holds " +
                             platform::bounded_text(stored.inspect(), 64) + ", which is not " + kind_text(entry.kind) +
                             "; its default " + entry.value().inspect() + " applies";
    try {
        platform::SystemLog::shared().write(line);
    } catch (const std::exception&) {
        // No log to tell: the default applies all the same.
    }
}

// The stored value when the setting's kind accepts it, else the default.
platform::Value usable(const configuration::Default& entry, platform::Value stored) {
    if (stored.is_none() || configuration::accepts(entry.kind, stored)) {
        unusable_values().forget(entry.key);
        return stored.is_none() ? entry.value() : stored;
    }
    report_unusable(entry, stored);
    return entry.value();
}

// A setting as the store knows it, found once: the decision maker reads some
// settings on every report of the linked phone. The store is still read each
// time, as _get does.
struct Setting {
    explicit Setting(std::string_view key) : stored(std::string(key)), entry(*Configuration::default_for(key)) {}

    platform::Value read() const { return usable(entry, platform::Preferences::read(stored)); }

    platform::Preferences::Key stored;
    const configuration::Default& entry;
};

}  // namespace

#define TARNWICK_CONFIGURATION_ACCESSORS(key, kind, fallback)            \
    configuration::kind::Result Configuration::key() {                   \
        static const Setting setting(#key);                              \
        return configuration::kind::from(setting.read());                \
    }                                                                    \
    void Configuration::set_##key(configuration::kind::Argument value) { \
        _set(#key, platform::Value(value));                              \
    }
TARNWICK_CONFIGURATION_DEFAULTS(TARNWICK_CONFIGURATION_ACCESSORS)
#undef TARNWICK_CONFIGURATION_ACCESSORS

const Configuration::Default* Configuration::default_for(std::string_view key) {
    for (const auto& entry : DEFAULTS) {
        if (entry.key == key) return &entry;
    }
    return nullptr;
}

platform::Value Configuration::_get(const std::string& key) {
    auto stored = platform::Preferences::read(key);
    const auto* entry = default_for(key);
    if (!entry) return stored;
    return usable(*entry, std::move(stored));
}

void Configuration::_set(const std::string& key, const platform::Value& value) {
    platform::Preferences::write(key, value);
    platform::NotificationCenter::default_center().post(DidUpdateNotification, std::any(key));
}

std::string Configuration::_method_name(const std::string& key, const platform::Value& default_value) {
    return default_value.is_bool() ? key + "?" : key;
}

Configuration::Accessor Configuration::_generate_setter(const std::string& key) {
    Accessor accessor{key + "=", key, true, {}, {}};
    accessor.set = [key](const platform::Value& value) { _set(key, value); };
    return accessor;
}

Configuration::Accessor Configuration::_generate_getter(const std::string& key, const platform::Value& default_value) {
    Accessor accessor{_method_name(key, default_value), key, false, {}, {}};
    accessor.get = [key] { return _get(key); };
    return accessor;
}

const std::vector<Configuration::Accessor>& Configuration::generate_methods() {
    static const std::vector<Accessor> accessors = [] {
        std::vector<Accessor> made;
        for (const auto& entry : DEFAULTS) {
            std::string key(entry.key);
            made.push_back(_generate_setter(key));
            made.push_back(_generate_getter(key, entry.value()));
        }
        return made;
    }();
    return accessors;
}

const Configuration::Accessor* Configuration::accessor(std::string_view name) {
    for (const auto& accessor : generate_methods()) {
        if (accessor.name == name) return &accessor;
    }
    return nullptr;
}
