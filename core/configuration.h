#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/value.h"

// The settings, in table order: X(key, kind, default). This one list makes
// the DEFAULTS table and both typed accessors of every setting, so adding a
// line is all it takes to add a setting.
#define TARNWICK_CONFIGURATION_DEFAULTS(X)    \
    X(lock_on_signal, Flag, true)             \
    X(unlock_on_signal, Flag, false)          \
    X(lock_on_timeout, Flag, false)           \
    X(first_start, Flag, true)                \
    X(threshold, Integer, 25)                 \
    X(max_timeout, Integer, 15)               \
    X(linked_device_id, Text, std::nullopt)   \
    X(linked_device_name, Text, std::nullopt) \
    X(linked_device_uid, Text, std::nullopt)  \
    X(tarnwick_enabled, Flag, false)

namespace configuration {

// One entry of the DEFAULTS table: a setting's key and its default value.
struct Default {
    enum class Kind { flag, integer, text };

    std::string_view key;
    Kind kind;
    bool flag = false;
    std::int64_t integer = 0;
    std::optional<std::string_view> text;

    platform::Value value() const;
};

// How each kind of setting is made, read and written. A stored value that
// the kind does not accept (a text where an integer belongs, a number too
// large for one) reads as absent: the setting's default applies.
struct Flag {
    using Result = bool;
    using Argument = std::optional<bool>;
    static constexpr Default make(std::string_view key, bool value) { return {key, Default::Kind::flag, value, 0, {}}; }
    static Result from(const platform::Value& value);
};

struct Integer {
    using Result = std::int64_t;
    using Argument = std::optional<std::int64_t>;
    static constexpr Default make(std::string_view key, std::int64_t value) {
        return {key, Default::Kind::integer, false, value, {}};
    }
    static Result from(const platform::Value& value);
};

struct Text {
    using Result = std::optional<std::string>;
    using Argument = std::optional<std::string>;
    static constexpr Default make(std::string_view key, std::optional<std::string_view> value) {
        return {key, Default::Kind::text, false, 0, value};
    }
    static Result from(const platform::Value& value);
};

// Whether a setting of `kind` can hold the stored `value` (none is absence,
// not a value).
bool accepts(Default::Kind kind, const platform::Value& value);

}  // namespace configuration

// The application's typed settings, kept in the user's preferences under
// "<bundle identifier>_<key>". Nothing is cached: every getter reads the
// store, every setter writes and flushes it, then posts DidUpdateNotification
// on the default centre with the setting's key (a std::string in the
// notification's object) and no user info.
class Configuration {
public:
    using Default = configuration::Default;

    static constexpr const char* DidUpdateNotification = "DidUpdateNotification";

#define TARNWICK_CONFIGURATION_ENTRY(key, kind, value) configuration::kind::make(#key, value),
    static constexpr std::array DEFAULTS{TARNWICK_CONFIGURATION_DEFAULTS(TARNWICK_CONFIGURATION_ENTRY)};
#undef TARNWICK_CONFIGURATION_ENTRY

    // Typed accessors: lock_on_signal() / set_lock_on_signal(value), and so on
    // for every entry. A setter takes none as well, which removes the entry.
#define TARNWICK_CONFIGURATION_ACCESSORS(key, kind, fallback) \
    static configuration::kind::Result key();                 \
    static void set_##key(configuration::kind::Argument value);
    TARNWICK_CONFIGURATION_DEFAULTS(TARNWICK_CONFIGURATION_ACCESSORS)
#undef TARNWICK_CONFIGURATION_ACCESSORS

    // The stored value of `key`, else its DEFAULTS value (none for a key
    // outside the table). A stored value of the wrong kind reads as absent,
    // and the system log says so, once, naming the key.
    static platform::Value _get(const std::string& key);
    // Stores `value` under `key` (none removes it), then posts
    // DidUpdateNotification with the key.
    static void _set(const std::string& key, const platform::Value& value);

    // An accessor by the name the settings are known by: getters "key?" for
    // settings whose default is true or false and "key" for the others,
    // setters "key=".
    struct Accessor {
        std::string name;
        std::string key;
        bool setter = false;
        std::function<platform::Value()> get;
        std::function<void(const platform::Value&)> set;
    };
    // Every accessor, made once, in table order with a setting's setter
    // before its getter.
    static const std::vector<Accessor>& generate_methods();
    // The accessor named `name`; null when there is none.
    static const Accessor* accessor(std::string_view name);
    static Accessor _generate_setter(const std::string& key);
    static Accessor _generate_getter(const std::string& key, const platform::Value& default_value);
    static std::string _method_name(const std::string& key, const platform::Value& default_value);

    // The DEFAULTS entry of `key`; null when the table has none.
    static const Default* default_for(std::string_view key);

    Configuration() = delete;
};
