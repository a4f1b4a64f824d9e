#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The two unlock script lines, sent to the system's keystroke service, and
// nothing else:
//   tell application "System Events" to keystroke "<text>"
//   tell application "System Events" to keystroke return
// Inside the quoted text (which may run over several lines) a backslash takes
// the next character, a backslash or a double quote, as it is. Every script
// runner (simulated or real) reads them here, so they agree on what a line
// means.
class KeystrokeScript {
public:
    struct Command {
        enum class Kind { keystroke_text, keystroke_return };
        Kind kind = Kind::keystroke_text;
        std::string text;
    };

    // The statements of a script text, in order; none when one of them is not
    // understood here.
    static std::optional<std::vector<Command>> parse(std::string_view script);
    // Exactly one statement; none otherwise.
    static std::optional<Command> parse_line(std::string_view line);
};

}  // namespace platform
