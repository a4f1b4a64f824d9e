#include "platform/defaults/preferences.h"

#include <exception>
#include <stdexcept>

#include "platform/bundle/bundle.h"
#include "platform/defaults/user_defaults.h"
#include "platform/system/system_log.h"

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
    try {
        UserDefaults::shared().write(stored_key(key), value);
    } catch (const std::runtime_error& error) {
        // A settings file that cannot be written (a full disk, a read-only
        // folder) must not stop the program: what the user changed still
        // holds in memory, and the log says it is not saved.
        const std::string line = "Cannot save the setting " + key + " (it holds until Tarnwick quits): " + error.what();
        try {
            SystemLog::shared().write(line);
        } catch (const std::exception&) {
            // Nowhere left to tell.
        }
    }
}

}  // namespace platform
