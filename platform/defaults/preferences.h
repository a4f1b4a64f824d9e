#pragma once

#include <string>

#include "platform/runtime/value.h"

namespace platform {

// The application's preferences over the user defaults: each key is stored
// as "<main bundle identifier>_<key>". The bundle identifier is read on the
// first access and kept for the life of the process; the defaults database is
// the one installed at the time of each call.
class Preferences {
public:
    // A key whose text in the defaults database is made once, for keys read
    // often.
    class Key {
    public:
        explicit Key(const std::string& key) : stored_(stored_key(key)) {}
        const std::string& stored() const { return stored_; }

    private:
        std::string stored_;
    };

    // The value stored under the key; none when there is none.
    static Value read(const std::string& key);
    static Value read(const Key& key);
    // Stores the value (none removes the entry) and flushes it to disk. When
    // the database cannot be written the value holds in memory only, and one
    // line in the system log says so; the caller goes on.
    static void write(const std::string& key, const Value& value);
    // The key text in the defaults database.
    static std::string stored_key(const std::string& key);
    // The main bundle's identifier as read on the first access (empty when
    // the bundle has none).
    static const std::string& bundle_identifier();
};

}  // namespace platform
