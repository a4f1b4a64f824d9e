#include "platform/simulated/system/simulated_script_interpreter.h"

#include <string_view>

namespace platform {
namespace {

constexpr std::string_view kTypeTextPrefix = "tell application \"System Events\" to keystroke \"";
constexpr std::string_view kReturnLine = "tell application \"System Events\" to keystroke return";

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads the rest of a line after a statement: blanks, then a line end or the
// end of the script. Moves `pos` past the line end.
bool finish_line(std::string_view script, std::size_t& pos) {
    while (pos < script.size() && is_blank(script[pos])) ++pos;
    if (pos == script.size()) return true;
    if (script[pos] != '\n') return false;
    ++pos;
    return true;
}

// The text of a quoted literal whose opening quote is just before `pos`; it
// may run over several lines. Moves `pos` past the closing quote.
std::optional<std::string> unquote(std::string_view script, std::size_t& pos) {
    std::string text;
    while (pos < script.size()) {
        char c = script[pos++];
        if (c == '"') return text;
        if (c == '\\') {
            if (pos == script.size()) return std::nullopt;
            char escaped = script[pos++];
            if (escaped != '\\' && escaped != '"') return std::nullopt;
            c = escaped;
        }
        text += c;
    }
    return std::nullopt;  // no closing quote
}

// The statement at `pos`, or none when it is not one understood here.
std::optional<SimulatedScriptInterpreter::Command> statement(std::string_view script, std::size_t& pos) {
    using Command = SimulatedScriptInterpreter::Command;
    std::string_view rest = script.substr(pos);
    if (rest.starts_with(kTypeTextPrefix)) {
        pos += kTypeTextPrefix.size();
        auto text = unquote(script, pos);
        if (!text || !finish_line(script, pos)) return std::nullopt;
        return Command{Command::Kind::keystroke_text, std::move(*text)};
    }
    if (rest.starts_with(kReturnLine)) {
        pos += kReturnLine.size();
        if (!finish_line(script, pos)) return std::nullopt;
        return Command{Command::Kind::keystroke_return, {}};
    }
    return std::nullopt;
}

// Appends the statements of one script text; false when one is not understood.
bool compile_into(std::string_view script, std::vector<SimulatedScriptInterpreter::Command>& commands) {
    std::size_t pos = 0;
    while (pos < script.size()) {
        if (is_blank(script[pos]) || script[pos] == '\n') {
            ++pos;
            continue;
        }
        auto command = statement(script, pos);
        if (!command) return false;
        commands.push_back(std::move(*command));
    }
    return true;
}

}  // namespace

std::optional<SimulatedScriptInterpreter::Command> SimulatedScriptInterpreter::parse_line(const std::string& line) {
    std::vector<Command> commands;
    if (!compile_into(line, commands) || commands.size() != 1) return std::nullopt;
    return commands.front();
}

Status SimulatedScriptInterpreter::run(const std::string& script_line) {
    auto command = parse_line(script_line);
    if (!command) {
        // The line may hold a password: the failure never quotes it.
        ++scripts_refused_;
        return Status::failure(kRefusal, kScriptError);
    }
    ++scripts_run_;
    if (command->kind == Command::Kind::keystroke_return) {
        screen_->press_return();
    } else {
        screen_->type_text(command->text);
    }
    return Status::success();
}

}  // namespace platform
