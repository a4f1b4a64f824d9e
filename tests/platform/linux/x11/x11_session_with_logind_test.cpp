// The X11 parts as the linux kind plugs them into the logind backends: the
// script runner types through them, the screen state asks them about lockers.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <memory>
#include <string>
#include <vector>

#include "core/system_tools/unlock_script.h"
#include "platform/linux/session/linux_screen_state.h"
#include "platform/linux/session/linux_script_runner.h"
#include "platform/linux/x11/x11_session.h"
#include "platform/notifications/notification_center.h"
#include "platform/runtime/clock.h"
#include "platform/simulated/runtime/virtual_clock.h"
#include "tests/platform/linux/x11/xvfb_server.h"
#include "tests/support/dbus_signal_counter.h"
#include "tests/support/logind_test.h"

namespace platform {
namespace {

using testing_support::XvfbServer;

// Listed as a locker name in the sessions below; a case that leaves it out of the list expects the
// recorder's grab to be ignored.
const std::string kRecorder = "tw-key-recorder";
// Mixes a single quote, double quotes, a backslash and non-ASCII bytes so that any quoting or
// keysym slip shows in the recorded output; a fragment of it is later checked never to reach the
// log.
const std::string kPassword = "it's \"a\" back\\slash p\xc3\xa4ssword";

// The stand-in locker, and what it has received so far.
class Recorder {
public:
    // Runs the recorder on the given display and blocks until it reports its grab, or with
    // --listen that it is listening.
    Recorder(const std::string& display, const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(TARNWICK_KEY_RECORDER), arguments);
        EXPECT_TRUE(process_.waitForStarted(10000));
        EXPECT_TRUE(read_until(arguments.contains(QStringLiteral("--listen")) ? "listening\n" : "grabbed\n"));
        // Clearing here makes output() hold only what was typed after the recorder was ready, so
        // tests compare against the bare password.
        output_.clear();
    }
    // Stopping on destruction means each test or loop iteration leaves no grab behind for the next
    // one.
    ~Recorder() { stop(); }

    // Reads until the output ends with `ending`, up to a generous deadline.
    bool read_until(const QByteArray& ending) {
        QDeadlineTimer deadline(20000);
        while (!output_.endsWith(ending) && !deadline.hasExpired()) {
            // Blocks only when nothing is buffered, so bytes that already arrived are taken
            // without waiting; the loop ends on the expected suffix or after 20 seconds.
            if (process_.bytesAvailable() == 0) process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            output_ += process_.readAllStandardOutput();
        }
        return output_.endsWith(ending);
    }
    // Ends the locker and waits until it has gone.
    void stop() {
        // Makes stop() callable twice, since the destructor calls it again after a test has
        // stopped the recorder itself.
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        process_.waitForFinished(10000);
    }
    std::string output() const { return output_.toStdString(); }

private:
    QProcess process_;
    QByteArray output_;
};

// Pairs the shared Xvfb display with the logind fixture, which supplies found_session(),
// connection_, logind_ and log_ used below.
class X11SessionWithLogindTest : public testing_support::OnSharedXvfb<testing_support::LogindTest> {
protected:
    std::unique_ptr<Recorder> start_recorder(const QStringList& arguments = {}) {
        return std::make_unique<Recorder>(server_->display_name(), arguments);
    }

    // The runner as the linux kind makes it on X11, typing through `x11`.
    std::unique_ptr<LinuxScriptRunner> runner(X11Session& x11) {
        // The lambda holds x11 by reference, so the returned runner must not outlive the session
        // it was given.
        return std::make_unique<LinuxScriptRunner>(
            found_session(), LinuxScriptRunner::DisplayServer::x11,
            [&x11](const KeystrokeScript::Command& command) { return x11.type(command); });
    }

    // Types "x" and Return directly: whatever the runner typed before would show up ahead of it.
    static void expect_only_marker(Recorder& recorder) {
        // The marker goes through XTest, outside the runner; because the constructor cleared
        // earlier output, the recorder must show exactly this and nothing the runner sent.
        ASSERT_TRUE(server_->type_marker_keys());
        EXPECT_TRUE(recorder.read_until("x<Return>\n")) << recorder.output();
        EXPECT_EQ(recorder.output(), "x<Return>\n");
    }
};

TEST_F(X11SessionWithLogindTest, AListedLockerReceivesExactlyThePasswordThenReturn) {
    auto recorder = start_recorder();
    X11Session x11({"i3lock", kRecorder}, server_->display_name());
    auto unlock = runner(x11);
    // The script sends the password and then Return, and here the typing reaches the recorder
    // through x11.type with nothing logged.
    UnlockScript(kPassword).run(*unlock);
    EXPECT_TRUE(recorder->read_until("<Return>\n"));
    EXPECT_EQ(recorder->output(), kPassword + "<Return>\n");
    EXPECT_TRUE(log_->lines().empty()) << log_->all();
}

TEST_F(X11SessionWithLogindTest, WithoutAListedLockerHoldingTheGrabNothingIsTypedAndOneLineIsLogged) {
    struct Case {
        const char* name;
        QStringList recorder_arguments;
        std::vector<std::string> lockers;
    };
    const Case cases[] = {
        {"a grab by a program off the list", {}, {"i3lock", "xsecurelock"}},
        {"a listed locker without the grab", {QStringLiteral("--listen")}, {kRecorder}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = start_recorder(c.recorder_arguments);
        X11Session x11(c.lockers, server_->display_name());
        auto unlock = runner(x11);
        // Counted per iteration because log_ keeps the lines from earlier cases.
        const std::size_t lines_before = log_->lines().size();
        // The refusal must cost exactly one log line naming the missing locker, and no fragment of
        // the password may appear anywhere in the log.
        const Status typed = unlock->run(UnlockScript::password_script(kPassword));
        ASSERT_FALSE(typed.ok());
        ASSERT_EQ(log_->lines().size(), lines_before + 1) << log_->all();
        EXPECT_NE(log_->lines().back().find("No known screen locker"), std::string::npos) << log_->all();
        EXPECT_EQ(log_->all().find("p\xc3\xa4ssword"), std::string::npos);
        // Return alone is refused as well, so the marker typed next is the only thing the recorder
        // receives.
        EXPECT_FALSE(unlock->run(UnlockScript::kReturnScript).ok());
        expect_only_marker(*recorder);
    }
}

TEST_F(X11SessionWithLogindTest, ALockerThatFollowsLogindIsUnlockedThroughItAndNothingIsTyped) {
    auto recorder = start_recorder();
    X11Session x11({kRecorder}, server_->display_name());
    testing_support::DBusSignalCounter unlocks(connection_, testing_support::LogindMock::kSessionPath,
                                               "org.freedesktop.login1.Session", "Unlock");
    // With logind reporting the session locked, the runner asks logind to unlock instead of
    // typing, and exactly one Unlock signal must reach the session object.
    logind_.set_locked_hint(true);
    auto unlock = runner(x11);
    UnlockScript(kPassword).run(*unlock);
    ASSERT_TRUE(testing_support::wait_until([&] { return unlocks.count() > 0; }));
    EXPECT_EQ(unlocks.count(), 1);
    expect_only_marker(*recorder);
}

// A plain X11 locker tells nobody: the screen state sees it through the
// session's probe, once a second while followed, and one notification goes
// out for each change. When the locker has gone, the spare keys go back.
TEST_F(X11SessionWithLogindTest, AnX11LockerComingAndGoingGivesOneLockedAndOneUnlockedNotification) {
    // While scoped is alive the virtual clock stands in for time, so the screen state's locker
    // poll runs only when advance is called.
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    std::vector<std::string> posted;
    std::vector<Observation> observations;
    for (const char* name : {ScreenState::kScreenIsLockedNotification, ScreenState::kScreenIsUnlockedNotification}) {
        observations.push_back(DistributedNotificationCenter::default_center().observe(
            name, [&posted](const Notification& n) { posted.push_back(n.name); }));
    }
    X11Session x11({kRecorder}, server_->display_name());
    // The screen state polls the session's locker check; follow() starts the polling and token
    // keeps it running.
    LinuxScreenState state(found_session(), connection_, [&x11] { return x11.locker_up(); });
    auto token = state.follow();
    // advance(0) runs whatever is already due, giving the first reading: no recorder has started
    // yet, so unlocked.
    clock->advance(0);
    EXPECT_EQ(state.locked(), std::optional<bool>(false));

    const int spare_before = server_->spare_keycodes();
    auto recorder = start_recorder();
    clock->advance(LinuxScreenState::kLockerPollSeconds);
    EXPECT_EQ(state.locked(), std::optional<bool>(true));
    // One character missing from the map takes one spare keycode, and it stays taken through three
    // more polls while the locker holds the grab.
    ASSERT_TRUE(x11.type({KeystrokeScript::Command::Kind::keystroke_text, "\xc3\xa4"}).ok());
    clock->advance(3 * LinuxScreenState::kLockerPollSeconds);
    EXPECT_EQ(server_->spare_keycodes(), spare_before - 1);

    // Once the locker has stopped, the next poll reads unlocked, and by the following polls the
    // spare key has been returned.
    recorder->stop();
    clock->advance(LinuxScreenState::kLockerPollSeconds);
    EXPECT_EQ(state.locked(), std::optional<bool>(false));
    clock->advance(3 * LinuxScreenState::kLockerPollSeconds);
    // Exactly one locked and one unlocked notification, in that order, despite the extra polls on
    // both sides of each change.
    EXPECT_EQ(posted, (std::vector<std::string>{ScreenState::kScreenIsLockedNotification,
                                                ScreenState::kScreenIsUnlockedNotification}));
    EXPECT_EQ(server_->spare_keycodes(), spare_before);
    EXPECT_TRUE(log_->lines().empty()) << log_->all();
}

TEST_F(X11SessionWithLogindTest, WithoutADisplayEachPartFailsWithAClearTextAndTheStateLogsOnce) {
    X11Session x11({kRecorder}, ":9999");
    struct Case {
        const char* name;
        std::optional<SystemError> error;
    };
    // Every operation of a session on an unreachable display must return an error that names the
    // display and never quotes the typed text.
    const Case cases[] = {
        {"typing", x11.type({KeystrokeScript::Command::Kind::keystroke_text, "secret"}).error()},
        {"Return", x11.type({KeystrokeScript::Command::Kind::keystroke_return, ""}).error()},
        {"the locker probe", x11.locker_up().error()},
        {"waking", x11.wake().error()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.error.has_value());
        EXPECT_NE(c.error->description.find("Cannot connect to the X display \":9999\""), std::string::npos)
            << c.error->description;
        EXPECT_EQ(c.error->description.find("secret"), std::string::npos);
    }

    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    LinuxScreenState state(found_session(), connection_, [&x11] { return x11.locker_up(); });
    auto token = state.follow();
    // Five polls against the dead display must still leave a single log line naming it, so a
    // repeated failure is not logged again.
    clock->advance(5 * LinuxScreenState::kLockerPollSeconds);
    ASSERT_EQ(log_->lines().size(), 1u) << log_->all();
    EXPECT_NE(log_->lines()[0].find(":9999"), std::string::npos) << log_->all();
}

}  // namespace
}  // namespace platform
