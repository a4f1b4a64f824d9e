// Connections as BlueZ makes them: an LE connection attempt that BlueZ gives
// up within seconds is routine with phones, and a device may be linked by
// another program already.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/service_identifiers.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"

namespace bluez_testing {
namespace {

using platform::BluezCentralManager;
using platform::PeripheralState;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FakeBluez;

const std::string kSubscribed = std::string("subscribed to:") + BATTERY_CHAR;

std::string failed_line(const QString& address, const char* name) {
    return "Failed to connect to: <Peripheral identifier=" + BluezTest::identifier(address) + ", name=\"" + name +
           "\", state=disconnected>";
}

TEST_F(BluezTest, AFailedConnectionIsAskedForAgainWhileThePhoneAdvertisesAndOnlyAGivenUpRequestFails) {
    const struct {
        const char* what;
        QString address;
        int failing_attempts;  // -1: all
        bool advertises;
        bool connects;
        int connect_calls;
    } cases[] = {
        {"the first attempt fails", "5C:4B:2A:19:08:01", 1, true, true, 2},
        {"three attempts fail", "5C:4B:2A:19:08:02", 3, true, true, 4},
        {"every attempt fails while it advertises", "5C:4B:2A:19:08:03", -1, true, false,
         BluezCentralManager::kMaxConnectAttempts},
        {"it fails once and is not heard any more", "5C:4B:2A:19:08:04", 1, false, false, 1},
    };
    fake.adapter_appears();
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = FakeBluez::device_path(c.address);
        // What BlueZ 5.66 answers for every failed LE connection, timeouts included.
        fake.connection_fails(c.address, "le-connection-abort-by-local", c.failing_attempts);
        fake.phone_appears(c.address, "Ann", "uid-" + c.address, "80");
        ASSERT_TRUE(wait_until([&] { return fake.calls(path, "Connect") == 1; })) << transcript();
        auto done = [&] {
            auto phone = record(c.address);
            return said(failed_line(c.address, "Ann")) || (phone && phone->subscribed());
        };
        for (int second = 0; second < 400 && !done(); ++second) {
            if (c.advertises) fake.report_rssi(c.address, -60 - second % 5);
            wait_advancing(done, 1, 1);
        }
        ASSERT_TRUE(done()) << transcript();
        auto phone = record(c.address);
        ASSERT_NE(phone, nullptr);
        EXPECT_EQ(phone->subscribed(), c.connects);
        EXPECT_EQ(said(failed_line(c.address, "Ann")), !c.connects);
        EXPECT_EQ(fake.calls(path, "Connect"), c.connect_calls);
        if (c.connects) {
            EXPECT_EQ(phone->unique_id(), "uid-" + c.address.toStdString());
            continue;
        }
        // Given up and reported: from here the central's own rule holds, no
        // retry on later reports.
        for (int rssi : {-50, -51, -52}) fake.report_rssi(c.address, rssi);
        ASSERT_TRUE(wait_until([&] { return phone->rssi() == -52; }));
        advance(BluezCentralManager::kConnectRetryDelays.back());
        EXPECT_EQ(fake.calls(path, "Connect"), c.connect_calls);
        EXPECT_EQ(phone->peripheral()->state(), PeripheralState::disconnected);
    }
    EXPECT_THAT(backend_lines(), HasSubstr("le-connection-abort-by-local (org.bluez.Error.Failed)"));
    EXPECT_THAT(backend_lines(),
                HasSubstr("gave up connecting " + FakeBluez::device_path("5C:4B:2A:19:08:03").toStdString() +
                          ": 10 failed attempts"));
    EXPECT_THAT(backend_lines(),
                HasSubstr("gave up connecting " + FakeBluez::device_path("5C:4B:2A:19:08:04").toStdString() +
                          ": not heard for 60 s"));
}

TEST_F(BluezTest, ALinkAnotherProgramMadeIsLeftUpAndADeviceWithoutTheServiceIsAskedLessAndLessOften) {
    const struct {
        const char* what;
        QString address;
        bool linked_elsewhere;
    } cases[] = {
        // The user's paired keyboard, mouse or watch: Disconnect would end
        // its link for every program, the system's input included.
        {"a keyboard linked by the system", "60:AB:D2:11:3E:01", true},
        {"a speaker nobody else uses", "60:AB:D2:11:3E:02", false},
    };
    fake.adapter_appears();
    for (const auto& c : cases) {
        fake.device_without_companion_service(c.address, "Keys");
        if (c.linked_elsewhere) fake.connected_elsewhere(c.address);
    }
    int scans = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A central of its own, so that only this device's lines are counted.
        BluetoothTestAccess::reset();
        Bluetooth::valid_devices();
        ASSERT_TRUE(wait_for_posted(Bluetooth::DidStartScanningNotification, ++scans)) << transcript();
        const QString path = FakeBluez::device_path(c.address);
        take_lines();
        // It advertises for ten seconds.
        const int connects_before = fake.calls(path, "Connect");
        for (int second = 0; second < 10; ++second) {
            fake.report_rssi(c.address, -55);
            wait_advancing([] { return false; }, 1, 1);
        }
        const int connects = fake.calls(path, "Connect") - connects_before;
        int no_services = 0;
        for (const auto& line : take_lines()) no_services += line == "No Services";
        // Connected, cancelled and connected again at once, then after 1, 2
        // and 4 s: five times in ten seconds, not a loop at full speed.
        EXPECT_EQ(no_services, 5) << transcript();
        EXPECT_EQ(connects, 5);
        if (c.linked_elsewhere) {
            EXPECT_EQ(fake.calls(path, "Disconnect"), 0);
            EXPECT_THAT(backend_lines(),
                        HasSubstr("leaving the link of " + path.toStdString() + " to the program that made it"));
        } else {
            EXPECT_EQ(fake.calls(path, "Disconnect"), 5);
        }
    }
    EXPECT_TRUE(Bluetooth::valid_devices().empty());
    EXPECT_THAT(backend_lines(), Not(HasSubstr("failed")));
}

}  // namespace
}  // namespace bluez_testing
