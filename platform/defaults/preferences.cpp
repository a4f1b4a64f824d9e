#include "platform/defaults/preferences.h"

#include "platform/bundle/bundle.h"
#include "platform/defaults/user_defaults.h"

namespace platform {

const std::string& Preferences::bundle_identifier() {
    static const std::string identifier = Bundle::main().bundle_identifier().value_or("");
    return identifier;
}

std::string Preferences::stored_key(const std::string& key) {
    return bundle_identifier() + "_" + key;
}

Value Preferences::read(const std::string& key) {
    return UserDefaults::shared().read(stored_key(key));
}

Value Preferences::read(const Key& key) {
    return UserDefaults::shared().read(key.stored());
}

void Preferences::write(const std::string& key, const Value& value) {
    UserDefaults::shared().write(stored_key(key), value);
}

}  // namespace platform
