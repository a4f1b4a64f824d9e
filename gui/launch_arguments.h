#pragma once

#include <optional>
#include <string>
#include <vector>

// How this run was started: by the user, or at login by the login-item
// launcher, which passes the single argument "autolaunch". The program's
// start-up hands the process arguments in once; until it does (and in code
// that runs without it), the arguments Qt received are used. Whoever asks,
// the device tab or the application delegate, gets the same answer.
// Main thread only.
class LaunchArguments {
public:
    static constexpr const char* AUTOLAUNCH_ARGUMENT = "autolaunch";

    LaunchArguments() = delete;

    // True when one of the arguments equals "autolaunch" exactly (whole
    // text, case-sensitive), at any position. The first element is the
    // executable's path and is looked at like the others.
    static bool autolaunched(const std::vector<std::string>& arguments);
    // The same for the arguments of this run, read anew at each call.
    static bool autolaunched();

    // The process arguments, the executable's path first.
    static std::vector<std::string> arguments();
    // Sets the arguments of this run; none goes back to Qt's.
    static void set_arguments(std::optional<std::vector<std::string>> arguments);
};
