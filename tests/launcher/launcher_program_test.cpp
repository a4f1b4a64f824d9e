// The built launcher program, copied into a main bundle of the test's own
// whose Tarnwick is the argument recorder, run on a private session bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

#include "tests/support/private_bus.h"

namespace {

// One run of the launcher: its test name, how the session bus is set up, and whether the main
// program must be started.
struct ProgramCase {
    const char* name;
    // kOwned registers the main program's bus name first, kNotOwned leaves the name free, and
    // kNoBus points the launcher at a bus path that does not exist.
    enum { kOwned, kNotOwned, kNoBus } bus;
    bool starts_tarnwick;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class LauncherProgramTest : public ::testing::TestWithParam<ProgramCase> {
protected:
    // One private bus serves the whole suite: it is made before the first case and deleted after
    // the last.
    static void SetUpTestSuite() { bus_ = new testing_support::PrivateBus(); }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }

    // Lays out a main bundle whose program is the argument recorder, with the built launcher and
    // its Info.plist inside LoginItems.
    LauncherProgramTest() {
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("Tarnwick.app/Contents/MacOS"));
        root.mkpath(launcher_contents() + QStringLiteral("/MacOS"));
        QFile::copy(QStringLiteral(TARNWICK_ARGUMENT_RECORDER), main_program());
        QFile::copy(QStringLiteral(TARNWICK_LAUNCHER_BUNDLE "/Contents/Info.plist"),
                    launcher_contents() + QStringLiteral("/Info.plist"));
        QFile::copy(QStringLiteral(TARNWICK_LAUNCHER_PROGRAM),
                    launcher_contents() + QStringLiteral("/MacOS/Tarnwick-app-launcher"));
    }

    QString main_program() const { return dir_.path() + QStringLiteral("/Tarnwick.app/Contents/MacOS/Tarnwick"); }
    QString launcher_contents() const {
        return dir_.path() +
               QStringLiteral("/Tarnwick.app/Contents/Library/LoginItems/Tarnwick-app-launcher.app/Contents");
    }

    QTemporaryDir dir_;
    static testing_support::PrivateBus* bus_;
};

testing_support::PrivateBus* LauncherProgramTest::bus_ = nullptr;

TEST_P(LauncherProgramTest, StartsTarnwickUnlessItOwnsItsNameAndExitsWithZero) {
    // This connection plays the main program's side of the bus.
    QDBusConnection main_program_side = bus_->connect();
    if (GetParam().bus == ProgramCase::kOwned) {
        ASSERT_TRUE(main_program_side.registerService(QStringLiteral("com.velmora.Tarnwick")));
    }

    // The pipe is made close-on-exec and then only the write end's flag is cleared, so that end
    // alone reaches the launcher and what it starts.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::fcntl(fds[1], F_SETFD, 0);  // only the write end passes to the launcher and on to what it starts
    auto environment = bus_->environment();
    environment.insert(QStringLiteral("TARNWICK_RECORD_FD"), QString::number(fds[1]));
    if (GetParam().bus == ProgramCase::kNoBus) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/tarnwick-bus"));
    }
    environment.remove(QStringLiteral("TARNWICK_BUNDLE"));
    QProcess launcher;
    launcher.setProcessEnvironment(environment);
    launcher.start(launcher_contents() + QStringLiteral("/MacOS/Tarnwick-app-launcher"), {});
    // The test's write end closes only after the launcher ends, so reading to the end waits for
    // any started program to write and close its copy.
    const bool finished = launcher.waitForFinished(60000);
    ::close(fds[1]);
    std::string record;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) record.append(buffer, static_cast<size_t>(got));
    ::close(fds[0]);
    // Releases the name before asserting, so a failing case cannot leave it owned on the shared
    // bus.
    if (GetParam().bus == ProgramCase::kOwned) {
        ASSERT_TRUE(main_program_side.unregisterService(QStringLiteral("com.velmora.Tarnwick")));
    }

    ASSERT_TRUE(finished);
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
    // A started main program writes its path, a newline, "autolaunch" and a newline.
    EXPECT_EQ(record, GetParam().starts_tarnwick ? main_program().toStdString() + "\nautolaunch\n" : "");
}

// Names each case by its name field rather than by an index.
INSTANTIATE_TEST_SUITE_P(Buses, LauncherProgramTest,
                         ::testing::Values(ProgramCase{"tarnwick_owns_its_name", ProgramCase::kOwned, false},
                                           ProgramCase{"name_without_owner", ProgramCase::kNotOwned, true},
                                           ProgramCase{"no_session_bus", ProgramCase::kNoBus, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
