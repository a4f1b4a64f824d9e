/*
 * Checks that the launcher's running check says an application runs only while some connection
 * owns its exact bus name. The suite makes one private bus before its first test and deletes it
 * after its last one, and each test opens its own connections to it. The check answers through a
 * callback, so the helper waits for that answer, while a connection that never reached a bus is
 * answered at once.
 */
#include "launcher/session_bus_running_check.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <optional>
#include <string>

#include "tests/support/private_bus.h"

namespace {

class SessionBusRunningCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus_ = new testing_support::PrivateBus(); }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }

    // The check's answer, waiting on the bus's reply.
    static std::optional<bool> ask(const QDBusConnection& connection, const std::string& identifier) {
        std::optional<bool> answer;
        const launcher::SessionBusRunningCheck check(connection);
        check(identifier, [&answer](bool running) { answer = running; });
        EXPECT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }, 30000));
        return answer;
    }

    static testing_support::PrivateBus* bus_;
};

testing_support::PrivateBus* SessionBusRunningCheckTest::bus_ = nullptr;

TEST_F(SessionBusRunningCheckTest, RunningMeansTheExactNameHasAnOwner) {
    QDBusConnection launcher_side = bus_->connect();
    QDBusConnection owner = bus_->connect();
    ASSERT_TRUE(launcher_side.isConnected());
    ASSERT_TRUE(owner.isConnected());

    // No connection owns the name yet.
    EXPECT_EQ(ask(launcher_side, "com.velmora.Tarnwick"), false);

    // Bus names compare exactly: a name differing in letter case is another application.
    ASSERT_TRUE(owner.registerService(QStringLiteral("com.velmora.tarnwick")));
    EXPECT_EQ(ask(launcher_side, "com.velmora.Tarnwick"), false);

    ASSERT_TRUE(owner.registerService(QStringLiteral("com.velmora.Tarnwick")));
    EXPECT_EQ(ask(launcher_side, "com.velmora.Tarnwick"), true);

    ASSERT_TRUE(owner.unregisterService(QStringLiteral("com.velmora.Tarnwick")));
    EXPECT_EQ(ask(launcher_side, "com.velmora.Tarnwick"), false);
}

TEST_F(SessionBusRunningCheckTest, WithoutASessionBusNothingRuns) {
    // No socket exists at this path, so the connection fails; the explicit name lets the test drop
    // it again at the end.
    QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tarnwick-bus"),
                                                            QStringLiteral("tarnwick-no-bus"));
    ASSERT_FALSE(nowhere.isConnected());
    std::optional<bool> answer;
    const launcher::SessionBusRunningCheck check(nowhere);
    check("com.velmora.Tarnwick", [&answer](bool running) { answer = running; });
    EXPECT_EQ(answer, false);  // answered at once: there is nobody to ask
    // Removes the failed connection from Qt's table of named connections, so a later connectToBus
    // under the same name starts fresh.
    QDBusConnection::disconnectFromBus(QStringLiteral("tarnwick-no-bus"));
}

}  // namespace
