#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/linux/session/logind_session.h"
#include "platform/system/keystroke_script.h"
#include "platform/system/script_runner.h"

namespace platform {

// Runs the two unlock script lines in-process. The line that types the
// password holds a secret: it is never logged, never put on a command line.
//
// When the session's LockedHint is set, its locker follows logind: the
// password line becomes logind's Session.Unlock() and nothing is typed (the
// Return line then has nothing left to do). Otherwise the keystrokes go to the
// typist, which types into an X11 locker; on Wayland nothing can type into a
// locker that ignores logind, and that is logged.
class LinuxScriptRunner : public ScriptRunner {
public:
    enum class DisplayServer { x11, wayland, none };
    // Types one command into a known screen locker that holds the keyboard;
    // a failure's description never quotes the text. The runner logs it.
    using Typist = std::function<Status(const KeystrokeScript::Command&)>;

    LinuxScriptRunner(std::shared_ptr<LogindSession> session, DisplayServer display, Typist typist = {});

    // What this session runs on, from XDG_SESSION_TYPE, WAYLAND_DISPLAY and DISPLAY.
    static DisplayServer display_server_from_environment();

    // Runs one of the two lines. A failure is also logged, in one line.
    Status run(const std::string& script_line) override;

private:
    static Status fail(const std::string& text);

    std::shared_ptr<LogindSession> session_;
    DisplayServer display_;
    Typist typist_;
};

}  // namespace platform
