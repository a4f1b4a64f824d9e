#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/support/private_bus.h"

namespace {

const QString kProgram = QStringLiteral(TARNWICK_PROGRAM);

TEST(ProgramTest, OwnsItsBundleIdentifierOnTheSessionBusFromItsStart) {
    testing_support::PrivateBus bus;
    // Crash reports and the like stay in a folder of the test's own.
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    QProcessEnvironment extra;
    extra.insert("XDG_STATE_HOME", state.path());
    extra.insert("TARNWICK_PLATFORM", "simulated");
    extra.insert("QT_QPA_PLATFORM", "offscreen");
    // Throws, with the program's output, when the name never appears.
    auto program = bus.start(kProgram, {}, QStringLiteral("com.velmora.Tarnwick"), extra);
    EXPECT_TRUE(program->running());
}

TEST(ProgramTest, AnUnknownPlatformIsRefusedWithAClearMessage) {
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

}  // namespace
