#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/session/logind_session.h"
#include "platform/system/keystroke_script.h"

namespace platform {

// Runs the two unlock script lines in-process. The line that types the
// password holds a secret: it is never logged, never put on a command line.
//
// When the session's LockedHint is set, its locker follows logind: the
// password line becomes logind's Session.Unlock() and nothing is typed (the
// Return line then has nothing left to do). Otherwise the keystrokes go to the
// typist, which types into an X11 locker; on Wayland nothing can type into a
// locker that ignores logind, and that is logged.
class LinuxScriptRunner {
public:
    enum class DisplayServer { x11, wayland, none };
    // Types one command; answers a failure text, or none.
    using Typist = std::function<std::optional<std::string>(const KeystrokeScript::Command&)>;

    LinuxScriptRunner(std::shared_ptr<LogindSession> session, DisplayServer display, Typist typist = {});

    // What this session runs on, from XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY.
    static DisplayServer display_server_from_environment();

    // Runs one of the two lines. Answers a failure text (also logged), or none.
    std::optional<std::string> run(const std::string& script_line);

private:
    std::optional<std::string> fail(const std::string& text);

    std::shared_ptr<LogindSession> session_;
    DisplayServer display_;
    Typist typist_;
};

}  // namespace platform
