#pragma once

#include <string>

#include "platform/runtime/facility.h"
#include "platform/system/status.h"

namespace platform {

// Runs one of the two lines that type into the locked screen, its text
// unchanged:
//   tell application "System Events" to keystroke "<quoted password>"
//   tell application "System Events" to keystroke return
// Inside the quotes a backslash takes the next character (a backslash or a
// double quote) as it is. A line holds a secret: a backend interprets it in
// the process and never logs it nor puts it on a command line. Any other
// line is refused. Returns when the keystrokes have been typed.
class ScriptRunner : public Facility<ScriptRunner> {
public:
    static constexpr const char* kFacilityName = "script runner";

    virtual ~ScriptRunner() = default;

    virtual Status run(const std::string& script_line) = 0;
};

}  // namespace platform
