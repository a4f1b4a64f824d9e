#include "gui/application_bus_name.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <memory>

#include "tests/support/event_wait.h"
#include "tests/support/private_bus.h"

namespace {

const QString kName = QStringLiteral("com.velmora.Tarnwick");

// Two starts of the program, each with a connection of its own to a private
// session bus.
class ApplicationBusNameTest : public ::testing::Test {
protected:
    testing_support::PrivateBus bus_{testing_support::PrivateBus::Activation::none};
    int first_asked = 0;
    int second_asked = 0;
};

TEST_F(ApplicationBusNameTest, TheFirstStartOwnsTheNameAndASecondOneMakesItShowItself) {
    ApplicationBusName first(bus_.connect(), kName, [this] { ++first_asked; });
    ASSERT_EQ(first.claim(), ApplicationBusName::Claim::owned);
    EXPECT_EQ(first.path(), "/com/velmora/Tarnwick");
    QDBusConnection observer = bus_.connect();
    EXPECT_TRUE(observer.interface()->isServiceRegistered(kName).value());

    // The desktop's own interface is served at the name's path.
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        kName, first.path(), QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QDBusMessage description = observer.call(introspect, QDBus::BlockWithGui);
    ASSERT_EQ(description.type(), QDBusMessage::ReplyMessage) << description.errorMessage().toStdString();
    EXPECT_TRUE(description.arguments().value(0).toString().contains("org.freedesktop.Application"));

    ApplicationBusName second(bus_.connect(), kName, [this] { ++second_asked; });
    ASSERT_EQ(second.claim(), ApplicationBusName::Claim::running);
    QString error;
    EXPECT_TRUE(second.activate_running_copy(&error)) << error.toStdString();
    EXPECT_EQ(first_asked, 1);
    EXPECT_EQ(second_asked, 0);
    // The second start does not serve the interface: a call through the name
    // still reaches the first.
    EXPECT_TRUE(second.activate_running_copy(&error));
    EXPECT_EQ(first_asked, 2);
}

TEST_F(ApplicationBusNameTest, ARunningCopyThatCannotShowItselfIsReportedNotTakenForDone) {
    // The name is owned by a program that serves no such interface (an older
    // copy, or another program).
    QDBusConnection other = bus_.connect();
    ASSERT_TRUE(other.registerService(kName));
    ApplicationBusName second(bus_.connect(), kName, [this] { ++second_asked; });
    ASSERT_EQ(second.claim(), ApplicationBusName::Claim::running);
    QString error;
    EXPECT_FALSE(second.activate_running_copy(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(second_asked, 0);
}

TEST_F(ApplicationBusNameTest, WithoutASessionBusNothingCountsAsRunning) {
    ApplicationBusName alone(QDBusConnection(QStringLiteral("no-session-bus")), kName, [] {});
    EXPECT_EQ(alone.claim(), ApplicationBusName::Claim::no_bus);
}

TEST_F(ApplicationBusNameTest, TheNameIsFreeAgainOnceTheOwnerHasGone) {
    QDBusConnection owner_bus = bus_.connect();
    {
        ApplicationBusName first(owner_bus, kName, [this] { ++first_asked; });
        ASSERT_EQ(first.claim(), ApplicationBusName::Claim::owned);
    }
    // The program's process ends, and with it its connection.
    const QString owner_connection = owner_bus.name();
    owner_bus = QDBusConnection(QStringLiteral("gone"));
    QDBusConnection::disconnectFromBus(owner_connection);
    QDBusConnection observer = bus_.connect();
    ASSERT_TRUE(testing_support::wait_until([&] { return !observer.interface()->isServiceRegistered(kName).value(); }));
    ApplicationBusName next(bus_.connect(), kName, [this] { ++second_asked; });
    EXPECT_EQ(next.claim(), ApplicationBusName::Claim::owned);
}

}  // namespace
