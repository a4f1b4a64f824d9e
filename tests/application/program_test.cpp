#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/application/xvfb_windows.h"
#include "tests/support/event_wait.h"
#include "tests/support/private_bus.h"

namespace {

const QString kProgram = QStringLiteral(TARNWICK_PROGRAM);
const QString kName = QStringLiteral("com.velmora.Tarnwick");
constexpr int kDeadlineMs = 30000;

// The program as a user starts it, on the simulated platform, on a private
// session bus, with folders of the test's own.
class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() {
        if (!state_.isValid() || !config_.isValid()) throw std::runtime_error("no temporary folders");
        extra_.insert("XDG_STATE_HOME", state_.path());
        extra_.insert("XDG_CONFIG_HOME", config_.path());
        extra_.insert("TARNWICK_PLATFORM", "simulated");
        extra_.insert("QT_QPA_PLATFORM", "offscreen");
    }

    // Starts it and waits until it owns its name; throws with its output when it does not.
    std::unique_ptr<testing_support::BusService> start_owner(const QStringList& arguments = {}) {
        return bus_.start(kProgram, arguments, kName, extra_);
    }
    // Starts it and waits for its end: its exit status, or -1 when it did not end normally in time.
    int run_to_end(const QStringList& arguments = {}) {
        auto program = bus_.start(kProgram, arguments, {}, extra_);
        if (!program->process()->waitForFinished(kDeadlineMs)) return -1;
        if (program->process()->exitStatus() != QProcess::NormalExit) return -1;
        last_output_ = program->output();
        return program->process()->exitCode();
    }
    // Crash reports the program left.
    QStringList crash_reports() const { return QDir(state_.path() + "/Tarnwick/crashes").entryList(QDir::Files); }

    testing_support::PrivateBus bus_;
    QTemporaryDir state_;
    QTemporaryDir config_;
    QProcessEnvironment extra_;
    QString last_output_;
};

TEST_F(ProgramTest, OwnsItsBundleIdentifierOnTheSessionBusFromItsStart) {
    auto program = start_owner();
    EXPECT_TRUE(program->running());
}

TEST_F(ProgramTest, AnUnknownPlatformIsRefusedWithAClearMessage) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TARNWICK_PLATFORM", "elsewhere");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(kProgram, {});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAll().contains("TARNWICK_PLATFORM must be simulated or linux (got \"elsewhere\")"));
}

// The session's end (SIGTERM, SIGHUP) and Ctrl+C (SIGINT) quit the program as
// its Quit item does: a normal end with status 0, no crash report.
TEST_F(ProgramTest, TheSessionsSignalsQuitItAsQuitDoes) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        auto program = start_owner();
        ::kill(static_cast<pid_t>(program->pid()), signal);
        ASSERT_TRUE(program->process()->waitForFinished(kDeadlineMs)) << program->output().toStdString();
        EXPECT_EQ(program->process()->exitStatus(), QProcess::NormalExit) << program->output().toStdString();
        EXPECT_EQ(program->process()->exitCode(), 0);
        // The name is free for the next start.
        QDBusConnection observer = bus_.connect();
        EXPECT_TRUE(
            testing_support::wait_until([&] { return !observer.interface()->isServiceRegistered(kName).value(); }));
    }
    EXPECT_TRUE(crash_reports().isEmpty()) << crash_reports().join(' ').toStdString();
}

// A second start while the program runs does not run a second copy: it
// reaches the running one, and ends with status 0.
TEST_F(ProgramTest, ASecondStartLeavesTheRunningCopyAloneAndEnds) {
    auto first = start_owner({"autolaunch"});
    EXPECT_EQ(run_to_end(), 0) << last_output_.toStdString();
    EXPECT_TRUE(first->running());
    // The first keeps its name, and a third start finds it again.
    EXPECT_EQ(run_to_end({"autolaunch"}), 0);
    EXPECT_TRUE(first->running());
}

// A program that holds the name but cannot show a window (another program,
// an older copy) makes the second start fail, not run nor claim success.
TEST_F(ProgramTest, ASecondStartThatCannotReachTheRunningCopySaysSo) {
    QDBusConnection other = bus_.connect();
    ASSERT_TRUE(other.registerService(kName));
    EXPECT_EQ(run_to_end(), 1);
    EXPECT_TRUE(last_output_.contains("The running copy of Tarnwick did not answer")) << last_output_.toStdString();
}

// On X11: the running copy, started at login with its window hidden, shows
// its window when the program is started again.
TEST_F(ProgramTest, ASecondStartBringsTheRunningCopysWindowToTheFront) {
    testing_support::XvfbWindows x;
    extra_.insert("QT_QPA_PLATFORM", "xcb");
    extra_.insert("DISPLAY", x.name());
    // Qt's xcb platform reads X atom names through libxkbcommon-x11, which
    // copies them with strndup from buffers that hold no NUL: in bounds, but
    // flagged by ASan's strict string checks (as in the installed program's
    // tray test).
    if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
        extra_.insert("ASAN_OPTIONS",
                      qEnvironmentVariable("ASAN_OPTIONS") + ":strict_string_checks=0:fast_unwind_on_malloc=0");
    auto first = start_owner({"autolaunch"});
    EXPECT_EQ(x.viewable_windows_of(first->pid()), 0) << "started at login: no window";
    EXPECT_EQ(run_to_end(), 0) << last_output_.toStdString();
    EXPECT_TRUE(testing_support::wait_until([&] { return x.viewable_windows_of(first->pid()) == 1; }, kDeadlineMs))
        << first->output().toStdString();
    EXPECT_TRUE(first->running());
}

}  // namespace
