#pragma once

#include <stdexcept>
#include <string>

// A line of a scenario that cannot be run: an unknown command or a bad
// argument. The message names the line.
class ScenarioError : public std::runtime_error {
public:
    ScenarioError(int line, const std::string& message)
        : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}

    int line() const { return line_; }

private:
    int line_;
};
