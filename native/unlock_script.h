#pragma once

#include <optional>
#include <string>

#include "platform/system/process_runner.h"

// The two scripts that type a password and then Return into the locked
// screen, and the job that hands them to the system's script runner. The
// password travels on the runner's standard input only, never on its command
// line, where every user of the machine could read it.
class UnlockScript {
public:
    static constexpr const char* kRunnerPath = "/usr/bin/osascript";
    static constexpr const char* kReturnScript = "tell application \"System Events\" to keystroke return";
    static constexpr const char* kScriptOption = "-e";

    // The password as the inside of a script text literal: a backslash before
    // every backslash and every double quote, everything else as it is. An
    // absent password gives the empty text.
    static std::string quote(const std::optional<std::string>& password);
    // The script line that types the password.
    static std::string password_script(const std::optional<std::string>& password);

    explicit UnlockScript(const std::optional<std::string>& password);

    // Starts the runner with the password script on standard input and waits
    // for it, then starts it with "-e" and the return script and waits again.
    // Exit statuses are not read.
    void run(platform::ProcessRunner& runner) const;

private:
    std::string runner_path_;
    std::string password_script_;
    std::string return_script_;
};
