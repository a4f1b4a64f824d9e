#include "core/system_tools/unlock_script.h"

std::string UnlockScript::quote(const std::optional<std::string>& password) {
    std::string quoted;
    if (!password) return quoted;
    quoted.reserve(password->size());
    // Backslash and double quote are single ASCII bytes, which never occur
    // inside a multi-byte UTF-8 sequence; escaping bytes in order therefore
    // escapes the text's UTF-16 code units in order.
    for (char c : *password) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted;
}

std::string UnlockScript::password_script(const std::optional<std::string>& password) {
    return "tell application \"System Events\" to keystroke \"" + quote(password) + "\"";
}

UnlockScript::UnlockScript(const std::optional<std::string>& password)
    : password_script_(password_script(password)), return_script_(kReturnScript) {}

void UnlockScript::run(platform::ScriptRunner& runner) const {
    (void)runner.run(password_script_);
    (void)runner.run(return_script_);
}
