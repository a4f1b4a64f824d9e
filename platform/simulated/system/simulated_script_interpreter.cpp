/*
 * Parses one script line into a keystroke command and plays it on the screen, counting the lines
 * run and the lines refused.
 */
#include "platform/simulated/system/simulated_script_interpreter.h"

namespace platform {

std::optional<SimulatedScriptInterpreter::Command> SimulatedScriptInterpreter::parse_line(const std::string& line) {
    return KeystrokeScript::parse_line(line);
}

Status SimulatedScriptInterpreter::run(const std::string& script_line) {
    auto command = parse_line(script_line);
    if (!command) {
        // The line may hold a password: the failure never quotes it.
        ++scripts_refused_;
        return Status::failure(kRefusal, kScriptError);
    }
    ++scripts_run_;
    // Any command other than Return types its text, whether or not the screen is locked.
    if (command->kind == Command::Kind::keystroke_return) {
        screen_->press_return();
    } else {
        screen_->type_text(command->text);
    }
    return Status::success();
}

}  // namespace platform
