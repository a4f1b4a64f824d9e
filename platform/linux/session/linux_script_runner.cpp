/*
 * Turns one parsed unlock line into logind's Unlock() call, the typist's keystrokes or an error,
 * chosen by the session's LockedHint and the display server. Every failure goes through fail(),
 * and the parsed password text is wiped afterwards.
 */
#include "platform/linux/session/linux_script_runner.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "platform/linux/session/session_log.h"

namespace platform {
namespace {

// An unset variable and an empty one both count as absent.
bool environment_has(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// The password does not outlive its use in our memory.
void wipe(std::string& text) {
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

}  // namespace

LinuxScriptRunner::LinuxScriptRunner(std::shared_ptr<LogindSession> session, DisplayServer display, Typist typist)
    : session_(std::move(session)), display_(display), typist_(std::move(typist)) {}

LinuxScriptRunner::DisplayServer LinuxScriptRunner::display_server_from_environment() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    // Under Wayland an X11 client (through Xwayland) never reaches the locker.
    if ((type && std::string_view(type) == "wayland") ||
        (environment_has("WAYLAND_DISPLAY") && !environment_has("DISPLAY")))
        return DisplayServer::wayland;
    if (environment_has("DISPLAY")) return DisplayServer::x11;
    return DisplayServer::none;
}

Status LinuxScriptRunner::run(const std::string& script_line) {
    auto command = KeystrokeScript::parse_line(script_line);
    // Never quote the line: it may hold the password.
    if (!command) return fail("Cannot run an unlock script line: it is not one of the two unlock lines");

    Status outcome = Status::success();
    // An unknown hint counts as not set. Only the text line calls Unlock(); the Return line
    // succeeds doing nothing. A failing Unlock() is logged by the session itself, not here.
    if (session_->locked_hint().value_or(false)) {
        if (command->kind == KeystrokeScript::Command::Kind::keystroke_text) outcome = session_->unlock();
    } else if (display_ == DisplayServer::wayland) {
        outcome = fail(
            "Cannot type the password: this is a Wayland session and its screen locker did not tell logind that it "
            "locked (LockedHint is not set), so nothing can reach it");
    } else if (!typist_) {
        outcome = fail("Cannot type the password: there is no X11 display to type on");
    } else {
        try {
            outcome = typist_(*command);
        } catch (const std::exception& error) {
            outcome = Status::failure(std::string("the typist failed: ") + error.what());
        }
        // A typist failure is passed through fail() so that it is logged here, with the typist's
        // own text.
        if (!outcome.ok()) outcome = fail(outcome.error()->description);
    }
    // Every path past parsing reaches this wipe, whether it succeeded or not.
    wipe(command->text);
    return outcome;
}

Status LinuxScriptRunner::fail(const std::string& text) {
    write_session_log(text);
    return Status::failure(text);
}

}  // namespace platform
