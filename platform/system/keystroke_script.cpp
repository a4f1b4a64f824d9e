#include "platform/system/keystroke_script.h"

namespace platform {
namespace {

using Command = KeystrokeScript::Command;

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
std::optional<Command> statement(std::string_view script, std::size_t& pos) {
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

}  // namespace

std::optional<std::vector<Command>> KeystrokeScript::parse(std::string_view script) {
    std::vector<Command> commands;
    std::size_t pos = 0;
    while (pos < script.size()) {
        if (is_blank(script[pos]) || script[pos] == '\n') {
            ++pos;
            continue;
        }
        auto command = statement(script, pos);
        if (!command) return std::nullopt;
        commands.push_back(std::move(*command));
    }
    return commands;
}

std::optional<Command> KeystrokeScript::parse_line(std::string_view line) {
    auto commands = parse(line);
    if (!commands || commands->size() != 1) return std::nullopt;
    return std::move(commands->front());
}

}  // namespace platform
