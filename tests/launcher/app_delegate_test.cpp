#include "launcher/app_delegate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "launcher/detached_process_starter.h"
#include "platform/simulated/system/simulated_system_log.h"
#include "platform/system/system_log.h"

namespace {

struct LauncherRun {
    int exit_status = -1;
    std::vector<std::string> asked;  // identifiers the running check was asked about
    int starts = 0;
    std::string record;  // what the started program wrote: its path, then its arguments
};

// A main bundle with the launcher in its login-items folder, in a folder of
// the test's own. The argument recorder stands in for Tarnwick when asked to.
class LauncherTest : public ::testing::Test {
protected:
    LauncherTest() : log_(std::make_shared<platform::SimulatedSystemLog>()) {
        previous_log_ = platform::SystemLog::install(log_);
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("Tarnwick.app/Contents/MacOS"));
        root.mkpath(
            QStringLiteral("Tarnwick.app/Contents/Library/LoginItems/Tarnwick-app-launcher.app/Contents/MacOS"));
    }
    ~LauncherTest() override { platform::SystemLog::install(previous_log_); }

    std::string main_bundle() const { return dir_.path().toStdString() + "/Tarnwick.app"; }
    std::string launcher_bundle() const {
        return main_bundle() + "/Contents/Library/LoginItems/Tarnwick-app-launcher.app";
    }
    void place_main_program() const {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TARNWICK_ARGUMENT_RECORDER),
                                QString::fromStdString(main_bundle() + "/Contents/MacOS/Tarnwick")));
    }

    // Runs the launcher's event loop as its program does, with Tarnwick
    // running or not, and a real detached start. The started program holds
    // the pipe's write end until it has written, so reading to the end waits
    // for it, and ends at once when nothing was started.
    LauncherRun run_launcher(bool tarnwick_running) {
        LauncherRun run;
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[1], F_SETFD, 0);  // only the write end passes to the started program
        ::setenv("TARNWICK_RECORD_FD", std::to_string(fds[1]).c_str(), 1);

        launcher::AppDelegate delegate(
            launcher_bundle(),
            [&run, tarnwick_running](const std::string& identifier, std::function<void(bool)> answer) {
                run.asked.push_back(identifier);
                answer(tarnwick_running);
            },
            [&run](const std::string& program, const std::vector<std::string>& arguments) {
                ++run.starts;
                return launcher::DetachedProcessStarter()(program, arguments);
            });
        QTimer::singleShot(0, [&delegate] { delegate.applicationDidFinishLaunching(); });
        run.exit_status = QCoreApplication::exec();

        ::close(fds[1]);
        ::unsetenv("TARNWICK_RECORD_FD");
        char buffer[512];
        ssize_t got;
        while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) run.record.append(buffer, static_cast<size_t>(got));
        ::close(fds[0]);
        return run;
    }

    QTemporaryDir dir_;
    std::shared_ptr<platform::SimulatedSystemLog> log_;
    std::shared_ptr<platform::SystemLog> previous_log_;
};

TEST_F(LauncherTest, TarnwickAlreadyRunningEndsWithStatusZeroAndStartsNothing) {
    place_main_program();
    LauncherRun run = run_launcher(true);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.asked, std::vector<std::string>{"com.velmora.Tarnwick"});
    EXPECT_EQ(run.starts, 0);
    EXPECT_EQ(run.record, "");
    EXPECT_TRUE(log_->lines().empty());
}

TEST_F(LauncherTest, TarnwickNotRunningIsStartedOnceWithAutolaunchOnly) {
    place_main_program();
    LauncherRun run = run_launcher(false);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.starts, 1);
    EXPECT_EQ(run.record, main_bundle() + "/Contents/MacOS/Tarnwick\nautolaunch\n");
    EXPECT_TRUE(log_->lines().empty());
}

TEST_F(LauncherTest, StartFailureWritesOneLogLineAndStillQuits) {
    LauncherRun run = run_launcher(false);  // no program in the main bundle
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.starts, 1);
    EXPECT_EQ(run.record, "");
    EXPECT_EQ(std::vector<std::string>(log_->lines().begin(), log_->lines().end()),
              std::vector<std::string>{"Failed to launch Tarnwick app"});
}

struct PathCase {
    const char* bundle_path;
    const char* executable;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.bundle_path;
}

class MainExecutablePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(MainExecutablePathTest, DropsThreeComponentsAndAppendsMacOSTarnwick) {
    launcher::AppDelegate delegate(
        GetParam().bundle_path, [](const std::string&, std::function<void(bool)>) {},
        [](const std::string&, const std::vector<std::string>&) { return false; });
    EXPECT_EQ(delegate.main_executable_path(), GetParam().executable);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, MainExecutablePathTest,
    ::testing::Values(
        PathCase{"/usr/lib/tarnwick/Tarnwick.app/Contents/Library/LoginItems/Tarnwick-app-launcher.app",
                 "/usr/lib/tarnwick/Tarnwick.app/Contents/MacOS/Tarnwick"},
        PathCase{"/opt/T.app/Contents/Library/LoginItems/L.app/", "/opt/T.app/Contents/MacOS/Tarnwick"},
        PathCase{"/opt//T.app/Contents/Library//LoginItems/L.app", "/opt/T.app/Contents/MacOS/Tarnwick"},
        // The removed names are not looked at: a misplaced launcher gets a wrong path and its start fails.
        PathCase{"/home/u/bin/Tarnwick-app-launcher.app", "/home/MacOS/Tarnwick"}, PathCase{"/a/b", "/MacOS/Tarnwick"},
        PathCase{"x/y/z/w", "x/MacOS/Tarnwick"}));

}  // namespace
