#pragma once

#include <optional>
#include <string>

#include "platform/system/script_runner.h"

// The two script lines that type a password and then Return into the locked
// screen, and the job that hands them to the system's script runner. The
// lines go to the runner only: never to a log or a command line.
class UnlockScript {
public:
    static constexpr const char* kReturnScript = "tell application \"System Events\" to keystroke return";

    // The password as the inside of a script text literal: a backslash before
    // every backslash and every double quote, everything else as it is. An
    // absent password gives the empty text.
    static std::string quote(const std::optional<std::string>& password);
    // The script line that types the password.
    static std::string password_script(const std::optional<std::string>& password);

    explicit UnlockScript(const std::optional<std::string>& password);

    // Runs the password line, then the return line, one after the other.
    // Their outcomes are not read: a wrong or untyped password leaves the
    // screen locked, which the decision machine notices by its own timeout.
    void run(platform::ScriptRunner& runner) const;

private:
    std::string password_script_;
    std::string return_script_;
};
