/*
 * Turns one line of a scenario into a ScenarioCommand. Text after '#' is dropped, and the first
 * word picks an entry of the syntax table. That entry gives the kind, the required argument count,
 * the usage shown on a wrong count, and whether the arguments are words or the rest of the line. A
 * switch on the kind then checks the arguments and fills seconds, rssi, row or value, throwing
 * ScenarioError with the line number on any refusal. name_of reads the same table by kind, so
 * messages elsewhere use the names a scenario writes.
 */
#include "tools/sim/scenario_command.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "core/configuration.h"
#include "tools/sim/scenario_error.h"

namespace {

using Kind = ScenarioCommand::Kind;

// One command's grammar: the argument count must match exactly unless any_number is set, and usage
// is the text of the error for a wrong count.
struct Syntax {
    Kind kind;
    std::size_t arguments;
    const char* usage;
    // The one argument is the rest of the line (titles and typed texts hold
    // spaces).
    bool rest_of_line = false;
    // Any number of words.
    bool any_number = false;
};

// Built once, on first use, and shared by parse and name_of.
const std::map<std::string, Syntax, std::less<>>& syntaxes() {
    static const std::map<std::string, Syntax, std::less<>> table{
        {"wait", {Kind::wait, 1, "wait SECONDS"}},
        {"bluetooth", {Kind::bluetooth, 1, "bluetooth on|off|unsupported"}},
        {"phone", {Kind::phone, 4, "phone ID NAME UID CHARGE"}},
        {"device", {Kind::device, 1, "device ID"}},
        {"report", {Kind::report, 2, "report ID RSSI"}},
        {"battery", {Kind::battery, 2, "battery ID TEXT"}},
        {"set", {Kind::set, 2, "set KEY VALUE"}},
        {"password", {Kind::password, 1, "password TEXT|none"}},
        {"keychain", {Kind::keychain, 1, "keychain TEXT|none"}},
        {"screen", {Kind::screen, 1, "screen lock|unlock|ignore|obey"}},
        {"watch", {Kind::watch, 1, "watch UID"}},
        {"unwatch", {Kind::unwatch, 0, "unwatch"}},
        {"click", {Kind::click, 0, "click"}},
        {"state", {Kind::state, 0, "state"}},
        {"launch", {Kind::launch, 0, "launch [ARG...]", false, true}},
        {"menu", {Kind::menu, 0, "menu"}},
        {"choose", {Kind::choose, 1, "choose TITLE", true}},
        {"window", {Kind::window, 0, "window"}},
        {"rows", {Kind::rows, 0, "rows"}},
        {"double-click", {Kind::double_click, 1, "double-click N"}},
        {"toggle", {Kind::toggle, 1, "toggle lock_unlock|calibrate"}},
        {"panel", {Kind::panel, 0, "panel"}},
        {"field", {Kind::field, 2, "field threshold|max_timeout VALUE"}},
        {"sheet", {Kind::sheet, 0, "sheet"}},
        {"type", {Kind::type, 1, "type TEXT", true}},
        {"press", {Kind::press, 1, "press TITLE", true}},
        {"confirm", {Kind::confirm, 0, "confirm"}},
        {"cancel", {Kind::cancel, 0, "cancel"}},
        {"screenshot", {Kind::screenshot, 1, "screenshot NAME"}},
    };
    return table;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// All of the text or nothing: from_chars takes no leading '+' or space, "12x" leaves a rest, and
// an out-of-range number sets an error, each giving none; "-5" gives -5.
std::optional<std::int64_t> parse_integer(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [rest, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || rest != end) return std::nullopt;
    return value;
}

std::optional<double> parse_seconds(const std::string& text) {
    // Only digits and dots pass, so signs, exponents, "inf" and "nan" are refused before strtod
    // sees them.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // strtod must use every character: "1.2.3" stops at the second dot and "." converts nothing,
    // so both are refused; a digit run too long for a double overflows to infinity and is refused
    // too.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

void expect_one_of(const ScenarioCommand& command, const std::string& name, std::initializer_list<const char*> words,
                   const char* usage) {
    for (const char* word : words) {
        if (command.arguments[0] == word) return;
    }
    throw ScenarioError(command.line, name + " takes " + usage + " (got " + quoted(command.arguments[0]) + ")");
}

// A setting's value, checked against the kind of its default.
platform::Value setting_value(const ScenarioCommand& command) {
    const std::string& key = command.arguments[0];
    const std::string& text = command.arguments[1];
    const auto* entry = Configuration::default_for(key);
    if (!entry) throw ScenarioError(command.line, "set: unknown setting " + quoted(key));
    // "none" resets a setting of any kind to an empty Value.
    if (text == "none") return platform::Value();
    switch (entry->kind) {
        case Configuration::Default::Kind::flag:
            if (text == "true") return true;
            if (text == "false") return false;
            // A flag given anything but true or false falls out of the switch to the error below.
            break;
        case Configuration::Default::Kind::integer:
            if (auto integer = parse_integer(text)) return platform::Value(static_cast<long long>(*integer));
            break;
        case Configuration::Default::Kind::text:
            return text;
    }
    // The text kind always returns above, so only flag and integer reach this message, e.g. "set:
    // KEY takes an integer or none (got "1.5")".
    const char* wanted =
        entry->kind == Configuration::Default::Kind::flag ? "true, false or none" : "an integer or none";
    throw ScenarioError(command.line, "set: " + key + " takes " + wanted + " (got " + quoted(text) + ")");
}

}  // namespace

const char* ScenarioCommand::name_of(Kind kind) {
    // Linear search by kind; a kind missing from the table yields "?".
    for (const auto& [name, syntax] : syntaxes()) {
        if (syntax.kind == kind) return name.c_str();
    }
    return "?";
}

std::optional<ScenarioCommand> ScenarioCommand::parse(std::string_view text, int line) {
    // Everything from the first '#' on is a comment, even inside typed text: "type a#b" gives the
    // argument "a".
    std::string content(text.substr(0, text.find('#')));
    std::istringstream words(content);
    std::string name;
    // No word at all means a blank or comment-only line.
    if (!(words >> name)) return std::nullopt;

    auto syntax = syntaxes().find(name);
    if (syntax == syntaxes().end()) throw ScenarioError(line, "unknown command " + quoted(name));

    ScenarioCommand command;
    command.kind = syntax->second.kind;
    command.line = line;
    if (syntax->second.rest_of_line) {
        std::string rest;
        // Leading spaces are skipped and trailing ones trimmed, so "choose  Quit  " gives "Quit";
        // an empty rest adds no argument, and the count check below refuses it.
        std::getline(words >> std::ws, rest);
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) rest.pop_back();
        if (!rest.empty()) command.arguments.push_back(rest);
    } else {
        for (std::string word; words >> word;) command.arguments.push_back(word);
    }
    // Only launch sets any_number in the table, so it alone takes any number of words.
    if (command.arguments.size() != syntax->second.arguments && !syntax->second.any_number) {
        throw ScenarioError(line, std::string("usage: ") + syntax->second.usage);
    }

    switch (command.kind) {
        case Kind::wait:
            if (auto seconds = parse_seconds(command.arguments[0])) {
                // Zero is allowed, while "wait 90000" is refused against the 86400-second bound.
                if (*seconds > kLongestWait) {
                    throw ScenarioError(line, "wait takes at most " + std::to_string(std::llround(kLongestWait)) +
                                                  " seconds (got " + quoted(command.arguments[0]) + ")");
                }
                command.seconds = *seconds;
            } else {
                throw ScenarioError(line, "wait takes a number of seconds (got " + quoted(command.arguments[0]) + ")");
            }
            break;
        case Kind::bluetooth:
            expect_one_of(command, name, {"on", "off", "unsupported"}, "on, off or unsupported");
            break;
        case Kind::screen:
            expect_one_of(command, name, {"lock", "unlock", "ignore", "obey"}, "lock, unlock, ignore or obey");
            break;
        case Kind::report: {
            auto rssi = parse_integer(command.arguments[1]);
            // Bounded before narrowing to int, so a large 64-bit value cannot wrap.
            if (!rssi || *rssi < -1000 || *rssi > 1000) {
                throw ScenarioError(line, "report takes an RSSI in dBm (got " + quoted(command.arguments[1]) + ")");
            }
            command.rssi = static_cast<int>(*rssi);
            break;
        }
        case Kind::set:
            command.value = setting_value(command);
            break;
        case Kind::double_click: {
            auto row = parse_integer(command.arguments[0]);
            // The upper bound keeps the cast to int sound; whether the row exists is checked
            // against the table when the command runs.
            if (!row || *row < 0 || *row > 1000000) {
                throw ScenarioError(
                    line, "double-click takes a row number from 0 (got " + quoted(command.arguments[0]) + ")");
            }
            command.row = static_cast<int>(*row);
            break;
        }
        case Kind::toggle:
            expect_one_of(command, name, {"lock_unlock", "calibrate"}, "lock_unlock or calibrate");
            break;
        case Kind::field: {
            // Only the field's name is checked here; VALUE stays as text.
            expect_one_of(command, name, {"threshold", "max_timeout"}, "threshold or max_timeout");
            break;
        }
        // front() always has a character, because a split word is never empty; a leading '-' is
        // refused too, e.g. "-x".
        case Kind::screenshot:
            // The name becomes a file name: no folders, nothing hidden.
            if (command.arguments[0].find_first_not_of(
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos ||
                command.arguments[0].front() == '-') {
                throw ScenarioError(line, "screenshot takes a name of letters, digits, \"_\" and \"-\" (got " +
                                              quoted(command.arguments[0]) + ")");
            }
            break;
        case Kind::password:
        case Kind::keychain:
            // "none" leaves value as the default empty Value, which the simulator reads as no
            // password.
            if (command.arguments[0] != "none") command.value = command.arguments[0];
            break;
        default:
            break;
    }
    return command;
}
