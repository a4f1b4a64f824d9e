#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/simulated/system/simulated_screen.h"
#include "platform/system/keystroke_script.h"
#include "platform/system/script_runner.h"

namespace platform {

// The simulated system's script runner. It understands two script lines and
// nothing else: the one that types a quoted text and the one that presses
// Return, both sent to the system's keystroke service:
//   tell application "System Events" to keystroke "<text>"
//   tell application "System Events" to keystroke return
// (KeystrokeScript reads them.) The keystrokes go to the simulated screen.
class SimulatedScriptInterpreter : public ScriptRunner {
public:
    static constexpr int kScriptError = 1;
    static constexpr const char* kRefusal = "The script line is not one the runner types.";

    using Command = KeystrokeScript::Command;

    explicit SimulatedScriptInterpreter(std::shared_ptr<SimulatedScreen> screen) : screen_(std::move(screen)) {}

    // One script statement as a command; none when it is not one understood here.
    static std::optional<Command> parse_line(const std::string& line);

    // Types the line's keystrokes on the screen. A line that is not understood
    // types nothing and fails with code kScriptError.
    Status run(const std::string& script_line) override;

    std::size_t scripts_run() const { return scripts_run_; }
    std::size_t scripts_refused() const { return scripts_refused_; }

private:
    std::shared_ptr<SimulatedScreen> screen_;
    std::size_t scripts_run_ = 0;
    std::size_t scripts_refused_ = 0;
};

}  // namespace platform
