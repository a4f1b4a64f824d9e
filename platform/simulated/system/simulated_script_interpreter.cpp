#include "platform/simulated/system/simulated_script_interpreter.h"

namespace platform {

std::optional<SimulatedScriptInterpreter::Command> SimulatedScriptInterpreter::parse_line(const std::string& line) {
    return KeystrokeScript::parse_line(line);
}

int SimulatedScriptInterpreter::run(const std::vector<std::string>& arguments,
                                    const std::optional<std::string>& standard_input) {
    std::vector<Command> commands;
    bool understood = true;
    auto compile_into = [&commands](const std::string& script) {
        auto parsed = KeystrokeScript::parse(script);
        if (!parsed) return false;
        commands.insert(commands.end(), parsed->begin(), parsed->end());
        return true;
    };
    if (arguments.empty()) {
        understood = compile_into(standard_input.value_or(std::string()));
    } else {
        for (std::size_t i = 0; understood && i < arguments.size(); i += 2) {
            understood = arguments[i] == "-e" && i + 1 < arguments.size() && compile_into(arguments[i + 1]);
        }
    }
    if (!understood) {
        ++scripts_refused_;
        return kScriptError;
    }
    ++scripts_run_;
    for (const auto& command : commands) {
        if (command.kind == Command::Kind::keystroke_return) {
            screen_->press_return();
        } else {
            screen_->type_text(command.text);
        }
    }
    return 0;
}

}  // namespace platform
