#include "platform/linux/session/logind_screen_locker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/linux/session/logind_session.h"
#include "platform/text/bounded_text.h"
#include "tests/support/dbus_signal_counter.h"
#include "tests/support/logind_test.h"

namespace platform {
namespace {

using testing_support::DBusSignalCounter;
using testing_support::LogindMock;
using testing_support::wait_until;

class LogindScreenLockerTest : public testing_support::LogindTest {
protected:
    DBusSignalCounter lock_signals_{connection_, LogindMock::kSessionPath, "org.freedesktop.login1.Session", "Lock"};
};

TEST_F(LogindScreenLockerTest, LockingAsksOurSessionToLockOnce) {
    LogindScreenLocker locker(found_session());
    EXPECT_TRUE(locker.lock_screen().ok());
    ASSERT_TRUE(wait_until([&] { return lock_signals_.count() > 0; }));
    // A later answer from the fake settles every earlier message.
    logind_.set_locked_hint(false);
    EXPECT_EQ(lock_signals_.count(), 1);
    EXPECT_TRUE(log_->lines().empty()) << log_->all();
}

TEST_F(LogindScreenLockerTest, ALockAskedForBeforeTheSessionIsFoundIsSentOnceItIs) {
    auto session = std::make_shared<LogindSession>(connection_, ::getpid(), std::nullopt);
    LogindScreenLocker locker(session);
    ASSERT_EQ(session->state(), LogindSession::State::resolving);
    EXPECT_TRUE(locker.lock_screen().ok());
    ASSERT_TRUE(wait_until([&] { return lock_signals_.count() > 0; }));
    EXPECT_EQ(session->path().toStdString(), LogindMock::kSessionPath);
    EXPECT_TRUE(log_->lines().empty()) << log_->all();
}

TEST_F(LogindScreenLockerTest, TheSessionIsFoundThroughXdgSessionIdWhenThePidHasNone) {
    // A process logind places in no session: only the fallback id finds it.
    auto session = std::make_shared<LogindSession>(connection_, ::getpid() + 100000, QString(LogindMock::kSessionId));
    LogindScreenLocker locker(session);
    EXPECT_TRUE(locker.lock_screen().ok());
    ASSERT_TRUE(wait_until([&] { return lock_signals_.count() > 0; }));
    EXPECT_EQ(session->path().toStdString(), LogindMock::kSessionPath);
}

TEST_F(LogindScreenLockerTest, NoSessionForThePidAndNoFallbackIsOneLineAndAFailure) {
    auto session = std::make_shared<LogindSession>(connection_, ::getpid() + 100000, std::nullopt);
    ASSERT_TRUE(wait_until([&] { return session->state() == LogindSession::State::failed; }));
    ASSERT_EQ(log_->lines().size(), 1u) << log_->all();
    EXPECT_NE(log_->lines()[0].find("NoSessionForPID"), std::string::npos) << log_->all();

    LogindScreenLocker locker(session);
    auto failure = locker.lock_screen();
    ASSERT_FALSE(failure.ok());
    EXPECT_NE(failure.error()->description.find("Cannot lock the screen"), std::string::npos)
        << failure.error()->description;
    EXPECT_EQ(log_->lines().size(), 2u) << log_->all();
    EXPECT_EQ(lock_signals_.count(), 0);
}

// A service that fails with an uncaught Python exception answers with the
// whole traceback as its error message (dbus-python does that): the log line
// keeps the service's error name and the start of its words, cut to a bound.
TEST_F(LogindScreenLockerTest, AServiceTracebackIsCutToABoundInOneLine) {
    // Twenty nested calls, so the traceback runs to dozens of lines.
    logind_.call(LogindMock::kSessionPath, LogindMock::kMockInterface, "AddMethod",
                 {"org.freedesktop.login1.Session", "Lock", "", "",
                  "deep = lambda again, n: {}['no such seat'] if n == 0 else again(again, n - 1)\n"
                  "deep(deep, 20)\n"});
    LogindScreenLocker locker(found_session());
    EXPECT_TRUE(locker.lock_screen().ok());
    ASSERT_TRUE(wait_until([&] { return !log_->lines().empty(); }));
    ASSERT_EQ(log_->lines().size(), 1u) << log_->all();
    const std::string& line = log_->lines()[0];
    EXPECT_TRUE(line.starts_with("Cannot lock the screen: org.freedesktop.DBus.Python.KeyError: Traceback")) << line;
    const std::string cut_note = "\xe2\x80\xa6 (";
    const auto note = line.find(cut_note);
    ASSERT_NE(note, std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" more bytes)")) << line;
    // The service's words before the note are at most the bound.
    const std::size_t words_start = line.find("Traceback");
    EXPECT_LE(note - words_start, kServiceTextLimit) << line;
}

// Without logind on the bus at all: a failure and one clear line for each
// failed step, soon, and no crash.
TEST(LogindScreenLockerWithoutLogind, FailsWithOneClearLinePerStep) {
    testing_support::PrivateBus bus;
    auto connection = bus.connect();
    auto log = testing_support::RecordingSystemLog::install();
    auto session = std::make_shared<LogindSession>(connection, ::getpid(), QString("7"));
    LogindScreenLocker locker(session);
    // Asked while the session is being looked for: reported when the look-up fails.
    EXPECT_TRUE(locker.lock_screen().ok());
    ASSERT_TRUE(wait_until([&] { return session->state() == LogindSession::State::failed; }));
    ASSERT_EQ(log->lines().size(), 2u) << log->all();
    EXPECT_NE(log->lines()[0].find("logind is not on the system bus"), std::string::npos) << log->all();
    EXPECT_NE(log->lines()[1].find("Cannot lock the screen: logind is not on the system bus"), std::string::npos)
        << log->all();

    auto failure = locker.lock_screen();
    ASSERT_FALSE(failure.ok());
    EXPECT_NE(failure.error()->description.find("logind is not on the system bus"), std::string::npos)
        << failure.error()->description;
    EXPECT_EQ(log->lines().size(), 3u) << log->all();
    log->uninstall();
}

TEST(LogindScreenLockerWithoutBus, ADisconnectedSystemBusIsOneLineAndAFailure) {
    auto log = testing_support::RecordingSystemLog::install();
    auto session =
        std::make_shared<LogindSession>(QDBusConnection("tarnwick-test-never-connected"), ::getpid(), std::nullopt);
    // Known at once: the first call already fails.
    EXPECT_EQ(session->state(), LogindSession::State::failed);
    EXPECT_EQ(log->lines().size(), 1u) << log->all();
    EXPECT_NE(log->lines()[0].find("the system bus is not connected"), std::string::npos) << log->all();
    EXPECT_FALSE(LogindScreenLocker(session).lock_screen().ok());
    EXPECT_EQ(log->lines().size(), 2u) << log->all();
    // failed() still comes, once a receiver could have connected to it.
    bool announced = false;
    QObject::connect(session.get(), &LogindSession::failed, [&] { announced = true; });
    EXPECT_TRUE(wait_until([&] { return announced; }));
    log->uninstall();
}

}  // namespace
}  // namespace platform
