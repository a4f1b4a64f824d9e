/*
 * Tests LinuxScriptRunner, which receives the two lines an unlock job writes, one carrying the
 * password and one pressing Return, and carries them out on a Linux session. When the logind mock
 * reports LockedHint, the runner is expected to ask logind to unlock and type nothing; otherwise
 * it hands each line to a Typist callback as a KeystrokeScript command, which RecordingTypist
 * records. Failure cases check the error text per display server, one log line per line run, and
 * that no piece of the password reaches the log. A separate test checks how the display server is
 * read from environment variables.
 */
#include "platform/linux/session/linux_script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system_tools/unlock_script.h"
#include "tests/support/dbus_signal_counter.h"
#include "tests/support/logind_test.h"

namespace platform {
namespace {

using testing_support::DBusSignalCounter;
using testing_support::LogindMock;
using Display = LinuxScriptRunner::DisplayServer;
using Kind = KeystrokeScript::Command::Kind;

// A quote, a backslash and a letter outside ASCII: each must arrive as it is.
const std::string kPassword = "p\"a\\ss wörd";

// What the typist was handed: "<text>" for text, "RETURN" for the Return key.
struct RecordingTypist {
    std::vector<std::string> typed;
    // When set, every command fails with this text, standing in for a typist that found no locker.
    std::optional<std::string> answer;
    // The callback captures this, so the RecordingTypist must outlive any runner it is given to.
    LinuxScriptRunner::Typist typist() {
        return [this](const KeystrokeScript::Command& command) {
            typed.push_back(command.kind == Kind::keystroke_return ? "RETURN" : command.text);
            return answer ? Status::failure(*answer) : Status::success();
        };
    }
};

class LinuxScriptRunnerTest : public testing_support::LogindTest {
protected:
    // The two lines exactly as the unlock job writes them.
    const std::string password_line_ = UnlockScript::password_script(kPassword);
    const std::string return_line_ = UnlockScript::kReturnScript;
    // Counts Unlock signals on the mock session's object path; an unlock request from the runner
    // shows up as one of these.
    DBusSignalCounter unlock_signals_{connection_, LogindMock::kSessionPath, "org.freedesktop.login1.Session",
                                      "Unlock"};

    // "ss w" is a piece of kPassword containing no quote or backslash, so it is found whether or
    // not a logger escaped those characters.
    void expect_no_secret_logged() { EXPECT_EQ(log_->all().find("ss w"), std::string::npos) << log_->all(); }
};

TEST_F(LinuxScriptRunnerTest, ALogindAwareLockerIsUnlockedThroughLogindAndNothingIsTyped) {
    // LockedHint set means a locker that follows logind holds the screen, so the runner is
    // expected to unlock through logind.
    logind_.set_locked_hint(true);
    RecordingTypist typist;
    LinuxScriptRunner runner(found_session(), Display::x11, typist.typist());
    EXPECT_TRUE(runner.run(password_line_).ok());
    EXPECT_TRUE(runner.run(return_line_).ok());
    // The unlock signal arrives asynchronously; waiting makes sure it came before anything is
    // counted.
    ASSERT_TRUE(testing_support::wait_until([&] { return unlock_signals_.count() > 0; }));
    // Settles every earlier message of the fake.
    logind_.set_locked_hint(false);
    // Exactly one unlock for two lines: the Return line adds no second request.
    EXPECT_EQ(unlock_signals_.count(), 1);
    EXPECT_TRUE(typist.typed.empty());
    EXPECT_TRUE(log_->lines().empty()) << log_->all();
}

TEST_F(LinuxScriptRunnerTest, WithoutLockedHintTheTypistGetsExactlyThePasswordAndReturn) {
    RecordingTypist typist;
    LinuxScriptRunner runner(found_session(), Display::x11, typist.typist());
    EXPECT_TRUE(runner.run(password_line_).ok());
    EXPECT_TRUE(runner.run(return_line_).ok());
    // The password arrives byte for byte, with its quote, backslash and non-ASCII letter intact,
    // then Return as a separate command.
    EXPECT_EQ(typist.typed, (std::vector<std::string>{kPassword, "RETURN"}));
    logind_.set_locked_hint(false);
    // With LockedHint false, logind was never asked to unlock.
    EXPECT_EQ(unlock_signals_.count(), 0);
    EXPECT_TRUE(log_->lines().empty()) << log_->all();
}

// Nothing can type: a failure for each line, one log line each, the
// password in none of them.
TEST_F(LinuxScriptRunnerTest, WhereNothingCanTypeEachLineFailsWithOneClearLine) {
    struct Case {
        const char* name;
        Display display;
        bool has_typist;
        std::optional<std::string> typist_answer;
        const char* expected;
    };
    // Wayland fails before the typist is called, no display means there is no typist at all, and
    // on X11 the typist's own failure text is passed through to the caller.
    const std::vector<Case> cases = {
        {"Wayland, locker ignores logind", Display::wayland, true, std::nullopt, "Wayland session"},
        {"no display", Display::none, false, std::nullopt, "no X11 display"},
        {"X11, no known locker holds the grab", Display::x11, true, "no known screen locker holds the keyboard",
         "no known screen locker holds the keyboard"},
    };
    auto session = found_session();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log per case, so each case's count of two starts from zero; it is uninstalled at
        // the end of the iteration.
        auto log = testing_support::RecordingSystemLog::install();
        RecordingTypist typist;
        typist.answer = c.typist_answer;
        // An empty Typist stands for having no way to type.
        LinuxScriptRunner runner(session, c.display, c.has_typist ? typist.typist() : LinuxScriptRunner::Typist());
        for (const auto& line : {password_line_, return_line_}) {
            auto failure = runner.run(line).error();
            ASSERT_TRUE(failure.has_value());
            EXPECT_NE(failure->description.find(c.expected), std::string::npos) << failure->description;
        }
        // One log line per failed line, both free of the password.
        EXPECT_EQ(log->lines().size(), 2u) << log->all();
        EXPECT_EQ(log->all().find("ss w"), std::string::npos) << log->all();
        // Only the typist of an X11 session is asked.
        EXPECT_EQ(typist.typed.size(), c.display == Display::x11 ? 2u : 0u);
        log->uninstall();
    }
}

TEST_F(LinuxScriptRunnerTest, ALineThatIsNotAnUnlockLineIsRefusedWithoutQuotingIt) {
    RecordingTypist typist;
    LinuxScriptRunner runner(found_session(), Display::x11, typist.typist());
    // A keystroke line for another platform's scripting and a shell line both embed the password;
    // these, and an empty line, must all be refused without reaching the typist.
    for (const std::string line : {"tell application \"System Events\" to keystroke \"p\"a\\ss wörd\"",
                                   "do shell script \"p\\\"a\\\\ss wörd\"", ""}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(runner.run(line).ok());
    }
    EXPECT_TRUE(typist.typed.empty());
    // Each refusal logs one line, and the check below shows none of them quoted the password.
    EXPECT_EQ(log_->lines().size(), 3u) << log_->all();
    expect_no_secret_logged();
}

TEST(LinuxScriptRunnerDisplay, TheDisplayServerComesFromTheSessionsEnvironment) {
    struct Case {
        const char* session_type;
        const char* wayland_display;
        const char* display;
        Display expected;
    };
    // XDG_SESSION_TYPE decides when it names wayland or x11; when it is empty, a non-empty
    // WAYLAND_DISPLAY means Wayland, and otherwise a non-empty DISPLAY means X11; tty with neither
    // display gives none.
    const Case cases[] = {
        {"wayland", "wayland-0", ":0", Display::wayland},  // Xwayland cannot reach a Wayland locker
        {"", "wayland-0", "", Display::wayland},
        {"x11", "", ":0", Display::x11},
        {"", "", ":1", Display::x11},
        {"tty", "", "", Display::none},
    };
    // Saves each variable, telling unset apart from empty, so the process environment can be
    // restored after the loop.
    auto keep = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto saved_type = keep("XDG_SESSION_TYPE"), saved_wayland = keep("WAYLAND_DISPLAY"), saved_x = keep("DISPLAY");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.session_type) + "|" + c.wayland_display + "|" + c.display);
        ::setenv("XDG_SESSION_TYPE", c.session_type, 1);
        ::setenv("WAYLAND_DISPLAY", c.wayland_display, 1);
        ::setenv("DISPLAY", c.display, 1);
        // EXPECT rather than ASSERT, so the loop always reaches the restores below.
        EXPECT_EQ(LinuxScriptRunner::display_server_from_environment(), c.expected);
    }
    auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    restore("XDG_SESSION_TYPE", saved_type);
    restore("WAYLAND_DISPLAY", saved_wayland);
    restore("DISPLAY", saved_x);
}

}  // namespace
}  // namespace platform
