/*
 * Tests PrivateBus end to end: a python-dbusmock logind that answers calls and ends with its bus,
 * the error start() throws when a program never takes its name, input fed to a service before it
 * runs, and a bus without activation. Each test makes its own bus, so no name or process it starts
 * outlives that test.
 */
#include "tests/support/private_bus.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>

namespace testing_support {
namespace {

// Builds a method call and sends it with QDBusConnection::call, which blocks until a reply or an
// error message arrives; callers check type() on the result, since a failed call throws nothing.
QDBusMessage call(QDBusConnection& connection, const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}) {
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return connection.call(message);
}

TEST(PrivateBusTest, AMockServiceAnswersOnTheBusAndEndsWithIt) {
    QString name;
    {
        PrivateBus bus;
        ASSERT_TRUE(bus.address().startsWith("unix:")) << bus.address().toStdString();
        // start_mock returns only once org.freedesktop.login1 has an owner, so the call below
        // cannot race the mock's start.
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
    // The first bus and its mock were destroyed at the end of the inner scope, and this daemon
    // must not report their name.
    EXPECT_FALSE(connection.interface()->isServiceRegistered("org.freedesktop.login1").value());
}

TEST(PrivateBusTest, AServiceThatNeverTakesItsNameIsReportedWithItsOutput) {
    PrivateBus bus;
    try {
        // The shell prints its line and exits without ever owning the name, so start() throws, and
        // the message must carry both the name and the program's output.
        bus.start("/bin/sh", {"-c", "echo no name here"}, "org.example.Never");
        FAIL() << "start() answered without the name";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("org.example.Never"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("no name here"), std::string::npos) << error.what();
    }
}

TEST(PrivateBusTest, AServiceReadsItsInputToTheEndThenRunsOnTheBus) {
    PrivateBus bus;
    // cat ends only when start() closes standard input after writing it, so the expected output
    // shows the whole input was read before the bus address was echoed.
    auto service = bus.start("/bin/sh", {"-c", "cat; echo \"bus=$DBUS_SESSION_BUS_ADDRESS\""}, {}, {}, "the secret\n");
    ASSERT_TRUE(service->process()->waitForFinished(10000));
    EXPECT_EQ(service->output(), QStringLiteral("the secret\nbus=") + bus.address() + QStringLiteral("\n"));
}

TEST(PrivateBusTest, WithoutActivationAnInstalledServiceIsNotStartedByACall) {
    PrivateBus bus(PrivateBus::Activation::none);
    auto connection = bus.connect();
    // gnome-keyring, installed for the keychain's tests, installs this service file.
    ASSERT_TRUE(QFile::exists("/usr/share/dbus-1/services/org.freedesktop.secrets.service"));
    auto reply =
        call(connection, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping");
    // With Activation::none the daemon does not start the installed service, so the call fails
    // with ServiceUnknown rather than launching it.
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));
}

}  // namespace
}  // namespace testing_support
