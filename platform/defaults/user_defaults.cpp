/*
 * Checks that a value is none, a boolean, an integer, a real or a text before a database stores
 * it, and throws std::invalid_argument otherwise.
 */
#include "platform/defaults/user_defaults.h"

#include <stdexcept>

namespace platform {

void UserDefaults::check_storable(const std::string& key, const Value& value) {
    if (value.is_none() || value.is_bool() || value.is_integer() || value.is_real() || value.is_text()) return;
    throw std::invalid_argument("The user defaults cannot store " + value.inspect() + " under " + key);
}

}  // namespace platform
