#include "core/configuration.h"

#include <stdexcept>

#include "platform/defaults/preferences.h"
#include "platform/notifications/notification_center.h"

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

// A flag holds whatever was written; like any condition, false and none are
// false and everything else true.
Flag::Result Flag::from(std::string_view, const platform::Value& value) {
    return value.truthy();
}

Integer::Result Integer::from(std::string_view key, const platform::Value& value) {
    if (!value.is_integer()) {
        throw std::runtime_error("The setting " + std::string(key) + " holds " + value.inspect() + ", not an integer");
    }
    return value.as_integer();
}

Text::Result Text::from(std::string_view, const platform::Value& value) {
    if (value.is_none()) return std::nullopt;
    // An entry written by hand may read back as a number; its text is meant.
    return value.to_s();
}

}  // namespace configuration

namespace {

// A setting as the store knows it, found once: the decision maker reads some
// settings on every report of the linked phone. The store is still read each
// time, as _get does.
struct Setting {
    explicit Setting(std::string_view key) : stored(std::string(key)), entry(Configuration::default_for(key)) {}

    platform::Value read() const {
        auto value = platform::Preferences::read(stored);
        if (!value.is_none()) return value;
        return entry ? entry->value() : platform::Value();
    }

    platform::Preferences::Key stored;
    const configuration::Default* entry;
};

}  // namespace

#define TARNWICK_CONFIGURATION_ACCESSORS(key, kind, fallback)            \
    configuration::kind::Result Configuration::key() {                   \
        static const Setting setting(#key);                              \
        return configuration::kind::from(#key, setting.read());          \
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
    if (!stored.is_none()) return stored;
    const auto* entry = default_for(key);
    return entry ? entry->value() : platform::Value();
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
