/*
 * Tests LogindPowerAssertions against python-dbusmock's logind template on a private bus. Each
 * held assertion should appear as a block-mode sleep inhibitor in the mock's ListInhibitors.
 * Releasing an assertion, or destroying the assertions object, closes its descriptor, after which
 * the mock drops the inhibitor. A missing logind, a disconnected bus, and a release of an unknown
 * id each give a refused result and one log line.
 */
#include "platform/linux/session/logind_power_assertions.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/event_wait.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_system_log.h"

namespace platform {
namespace {

using testing_support::wait_until;

// One row of ListInhibitors, compared without the uid and pid that the reply also carries.
struct Inhibitor {
    QString what, who, why, mode;
    bool operator==(const Inhibitor&) const = default;
};

class LogindPowerAssertionsTest : public ::testing::Test {
protected:
    ~LogindPowerAssertionsTest() override { log_->uninstall(); }

    // The fake's inhibitor list, asked without blocking the event loop.
    std::vector<Inhibitor> inhibitors() {
        auto message = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                      "org.freedesktop.login1.Manager", "ListInhibitors");
        // Waiting on the watcher through wait_until keeps this thread's event loop turning while
        // the reply is outstanding.
        QDBusPendingCallWatcher watcher(connection_.asyncCall(message));
        EXPECT_TRUE(wait_until([&] { return watcher.isFinished(); }));
        std::vector<Inhibitor> list;
        auto reply = watcher.reply();
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The reply's first argument is an array of structures holding four strings and two
        // unsigned integers, and uid and pid are read only to step past them.
        const auto argument = reply.arguments().value(0).value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            Inhibitor inhibitor;
            uint uid = 0, pid = 0;
            argument.beginStructure();
            argument >> inhibitor.what >> inhibitor.who >> inhibitor.why >> inhibitor.mode >> uid >> pid;
            argument.endStructure();
            list.push_back(inhibitor);
        }
        argument.endArray();
        return list;
    }

    // The fake drops an inhibitor when it notices the descriptor closed: ask until it has.
    bool inhibitors_become(std::size_t count) {
        // Each poll sends a fresh ListInhibitors, so the size always reflects the mock's current
        // list.
        return wait_until([&] { return inhibitors().size() == count; });
    }

    testing_support::PrivateBus bus_;
    QDBusConnection connection_ = bus_.connect();
    std::shared_ptr<testing_support::RecordingSystemLog> log_ = testing_support::RecordingSystemLog::install();
};

TEST_F(LogindPowerAssertionsTest, SleepIsInhibitedWhileAnAssertionIsHeld) {
    auto logind = bus_.start_mock({"--system", "-t", "logind"}, "org.freedesktop.login1");
    LogindPowerAssertions assertions(connection_);
    // Taken once, the id is nonzero and the mock lists a single sleep inhibitor from Tarnwick in
    // block mode with the given reason.
    auto first = assertions.prevent_sleep("Tarnwick is On");
    ASSERT_TRUE(first.ok()) << log_->all();
    EXPECT_NE(first.value(), 0u);
    EXPECT_EQ(inhibitors(), (std::vector<Inhibitor>{{"sleep", "Tarnwick", "Tarnwick is On", "block"}}));

    auto second = assertions.prevent_sleep("Tarnwick is On");
    ASSERT_TRUE(second.ok());
    // Two holds with the same reason become separate inhibitors with different ids.
    EXPECT_NE(second.value(), first.value());
    EXPECT_EQ(inhibitors().size(), 2u);

    EXPECT_TRUE(assertions.release(first.value()).ok());
    EXPECT_TRUE(inhibitors_become(1));
    EXPECT_TRUE(assertions.release(second.value()).ok());
    EXPECT_TRUE(inhibitors_become(0));
    EXPECT_EQ(assertions.held(), 0u);
    EXPECT_TRUE(log_->lines().empty()) << log_->all();

    // Released twice, or never taken: refused, and said once each.
    EXPECT_FALSE(assertions.release(second.value()).ok());
    // An id that prevent_sleep never returned is refused like the second release, which makes two
    // refusals and exactly two lines.
    EXPECT_FALSE(assertions.release(12345).ok());
    EXPECT_EQ(log_->lines().size(), 2u) << log_->all();
}

TEST_F(LogindPowerAssertionsTest, AssertionsStillHeldEndWithTheBackend) {
    auto logind = bus_.start_mock({"--system", "-t", "logind"}, "org.freedesktop.login1");
    {
        // Ending this scope destroys the object while it still holds an assertion, and the mock
        // must then see that inhibitor go.
        LogindPowerAssertions assertions(connection_);
        ASSERT_TRUE(assertions.prevent_sleep("Tarnwick is On").ok());
        EXPECT_EQ(inhibitors().size(), 1u);
    }
    EXPECT_TRUE(inhibitors_become(0));
}

TEST_F(LogindPowerAssertionsTest, WithoutLogindItIsAFailureAndOneClearLine) {
    // No mock is started, so the call finds no owner for the name and fails with ServiceUnknown.
    LogindPowerAssertions assertions(connection_);
    auto refused = assertions.prevent_sleep("Tarnwick is On");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error()->description.find("Cannot hold off system sleep"), std::string::npos);
    ASSERT_EQ(log_->lines().size(), 1u) << log_->all();
    EXPECT_NE(log_->lines()[0].find("Cannot hold off system sleep: org.freedesktop.DBus.Error.ServiceUnknown"),
              std::string::npos)
        << log_->all();

    // A connection name that was never opened gives a bus that is not connected, which also fails
    // and adds exactly one line.
    LogindPowerAssertions disconnected(QDBusConnection("tarnwick-test-never-connected"));
    EXPECT_FALSE(disconnected.prevent_sleep("Tarnwick is On").ok());
    EXPECT_EQ(log_->lines().size(), 2u) << log_->all();
}

}  // namespace
}  // namespace platform
