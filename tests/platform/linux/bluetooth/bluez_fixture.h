#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/bluetooth.h"
#include "platform/bluetooth/central_manager.h"
#include "platform/linux/bluetooth/bluez_call_queue.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "platform/notifications/notification_center.h"
#include "tests/platform/linux/bluetooth/fake_bluez.h"
#include "tests/support/bluetooth_test_access.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_system_log.h"
#include "tests/support/test_support.h"

namespace bluez_testing {

// The phone most tests follow: a device of the stand-in's adapter.
inline const QString kPhone = QStringLiteral("5C:4B:2A:19:08:F7");

// The central (`Bluetooth`) on the BlueZ backend, against the BlueZ stand-in
// on a private bus. Timers run on the virtual clock; D-Bus traffic on Qt's
// event loop, which the tests run until what they wait for has happened.
class BluezTest : public testing_support::VirtualTimeTest {
public:
    // The test bus lets a connection await this many replies at once (the
    // system bus: 128), just above what the central sends at once, so that a
    // central sending beyond its bound is refused here as it would be there.
    static constexpr int kTestBusMaxReplies = platform::BluezCallQueue::kMaxCallsInFlight + 8;

    // The peripheral identifier of a device of the stand-in's adapter.
    static std::string identifier(const QString& address);
    // Runs the event loop until `done` answers true; false when ten seconds
    // (or `timeout_ms`) went by first.
    static bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000);
    // The same, moving the virtual clock on by `step` once everything sent
    // to the central so far has been handled (settle()), up to `limit`
    // seconds of it in all.
    bool wait_advancing(const std::function<bool()>& done, double step, double limit);
    // Runs the event loop until what BlueZ and the stand-in have sent the
    // central has arrived and been handled, and the central awaits no reply.
    void settle();

protected:
    BluezTest();
    ~BluezTest() override;

    // Until the notification has been posted `count` times in all.
    bool wait_for_posted(const std::string& name, int count = 1);
    int posted(const std::string& name) const;

    Bluetooth& bluetooth() { return BluetoothTestAccess::instance(); }
    platform::BluezCentralManager& bluez_central();
    std::shared_ptr<IOSDevice> record(const QString& address);
    // Creates the instance and waits until it scans.
    void start();
    // A phone that appeared and was read and subscribed to.
    std::shared_ptr<IOSDevice> known_phone(const QString& address, const QString& uid = "uid-1");

    // The central's diagnostic lines written since last asked.
    std::vector<std::string> take_lines();
    // Until the central has written `count` lines in all that equal `line`.
    bool wait_for_line(const std::string& line, int count = 1);
    // Whether it has, now.
    bool said(const std::string& line, int count = 1);
    // How many lines it has written so far that begin with `prefix`.
    int lines_starting_with(const std::string& prefix);
    // The backend's own lines (the system log) written so far.
    std::string backend_lines();
    // Everything written, by the central, the backend and the stand-in: for failure messages.
    std::string transcript();

    testing_support::PrivateBus bus{testing_support::PrivateBus::Activation::none, kTestBusMaxReplies};
    QDBusConnection connection;
    testing_support::FakeBluez fake;

private:
    void read_output();

    platform::CentralManager::Factory previous_factory_;
    std::vector<platform::Observation> observations_;
    std::vector<std::string> names_;
    std::vector<std::string> lines_;
    std::size_t taken_ = 0;
    std::string partial_;
    // The central writes to std::cout, caught here while the test
    // framework's own messages still show; the backend to the system log.
    std::ostringstream out_;
    std::streambuf* previous_out_ = nullptr;
    std::shared_ptr<testing_support::RecordingSystemLog> log_;
};

// The central's line listing the companion service's three characteristics
// as discovered, before any is read.
std::string got_chars_line();

}  // namespace bluez_testing
