#pragma once

#include <stdexcept>
#include <string>

#include "platform/text/escaped_line.h"

// A line of a scenario that cannot be run: an unknown command or a bad
// argument. The message names the line; the words it quotes from the
// scenario are escaped, so a NUL cannot cut it nor a control byte reach the
// terminal.
class ScenarioError : public std::runtime_error {
public:
    ScenarioError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + platform::escaped_line(message)), line_(line) {}

    int line() const { return line_; }

private:
    int line_;
};
