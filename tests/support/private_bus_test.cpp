#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "tests/support/private_bus.h"

namespace testing_support {
namespace {

QDBusMessage call(QDBusConnection& connection, const QString& service, const QString& path,
                  const QString& interface, const QString& method, const QVariantList& arguments = {}) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return connection.call(message);
}

TEST(PrivateBusTest, AMockServiceAnswersOnTheBusAndEndsWithIt) {
    QString name;
    {
        PrivateBus bus;
        ASSERT_TRUE(bus.address().startsWith("unix:")) << bus.address().toStdString();
        auto logind = bus.start_mock({"--system", "-t", "logind"}, "org.freedesktop.login1");
        auto connection = bus.connect();
        auto reply = call(connection, "org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager", "ListSessions");
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_TRUE(logind->running());
    }
    // A second bus is a new daemon at a new address, with none of the first's names.
    PrivateBus other;
    auto connection = other.connect();
    EXPECT_FALSE(connection.interface()->isServiceRegistered("org.freedesktop.login1").value());
}

TEST(PrivateBusTest, AServiceThatNeverTakesItsNameIsReportedWithItsOutput) {
    PrivateBus bus;
    try {
        bus.start("/bin/sh", {"-c", "echo no name here"}, "org.example.Never");
        FAIL() << "start() answered without the name";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("org.example.Never"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("no name here"), std::string::npos) << error.what();
    }
}

}  // namespace
}  // namespace testing_support
