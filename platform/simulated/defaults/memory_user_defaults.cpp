/*
 * Keeps defaults in a map that counts writes; writing a none value removes the key, and reading a
 * missing key returns an empty Value.
 */
#include "platform/simulated/defaults/memory_user_defaults.h"

namespace platform {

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
