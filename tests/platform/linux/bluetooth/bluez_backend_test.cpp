/*
 * Tests BluezCentralManager against a fake BlueZ on a private bus, in virtual time, so the retry
 * and give-up timers fire only when the test advances the clock. The fixture makes the fake
 * adapter appear and creates the central with a BluetoothRecorder as its delegate. It then waits
 * for the powered-on report and starts scanning with duplicates allowed. The tests cover a
 * connection that is retried and finally reported as failed, a reconnect, service discovery and a
 * disconnect. They also check that a pending request ends with its central, that an exception
 * thrown by the delegate is reported while the central goes on, and that only the main dispatch
 * queue is accepted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/bluetooth/companion_phone_profile.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"
#include "tests/platform/simulated/bluetooth/bluetooth_recorder.h"

namespace bluez_testing {
namespace {

using platform::PeripheralState;
using ::testing::Contains;
using ::testing::HasSubstr;
using testing_support::BluetoothRecorder;
using testing_support::FakeBluez;

// A second phone, so that one can fail while the other connects.
const QString kOtherPhone = QStringLiteral("5C:4B:2A:19:08:F8");

// The BlueZ central manager alone, with a recording delegate.
class BluezBackendTest : public testing_support::VirtualTimeTest {
protected:
    // Members are built in declaration order, so the bus exists before the connection and the fake
    // are made from it.
    BluezBackendTest() : connection(bus.connect()), fake(bus) {}

    std::shared_ptr<platform::BluezCentralManager> start(std::shared_ptr<BluetoothRecorder> delegate) {
        fake.adapter_appears();
        auto central = platform::BluezCentralManager::create(connection, delegate);
        // Scanning starts only once the central has reported that it is powered on.
        EXPECT_TRUE(BluezTest::wait_until([&] { return seen(*delegate, "state powered on"); }));
        central->scanForPeripheralsWithServices_options(std::nullopt, {.allow_duplicates = true});
        return central;
    }
    static bool seen(const BluetoothRecorder& recorder, const std::string& event) {
        return std::find(recorder.events.begin(), recorder.events.end(), event) != recorder.events.end();
    }
    static bool wait_for(const BluetoothRecorder& recorder, const std::string& event) {
        return BluezTest::wait_until([&] { return seen(recorder, event); });
    }
    // Event texts name a peripheral by its identifier with the first 32 characters dropped.
    static std::string label(const QString& address) { return BluezTest::identifier(address).substr(32); }

    testing_support::PrivateBus bus;
    QDBusConnection connection;
    FakeBluez fake;
};

TEST_F(BluezBackendTest, ConnectionAnswersAndErrorsSayWhatBluezSaid) {
    auto recorder = std::make_shared<BluetoothRecorder>();
    auto central = start(recorder);
    fake.connection_fails(kPhone, "Page Timeout");
    fake.phone_appears(kPhone, "Ann", "uid-1", "80", -61);
    fake.phone_appears(kOtherPhone, "Bob", "uid-2", "70", -62);
    // The second phone's report comes after the first phone's, so both are discovered, with the
    // first phone at index 0.
    ASSERT_TRUE(wait_for(*recorder, "report " + label(kOtherPhone) + " -62"))
        << testing::PrintToString(recorder->events);
    ASSERT_EQ(recorder->discovered.size(), 2u);
    auto failing = recorder->discovered[0];
    auto phone = recorder->discovered[1];
    ASSERT_EQ(recorder->advertisements[0].local_name, "Ann");
    EXPECT_THAT(recorder->advertisements[0].service_uuids,
                Contains(platform::BluetoothUUID::UUIDWithString(platform::CompanionPhoneProfile::service)));

    central->connectPeripheral_options(failing);
    EXPECT_EQ(failing->state(), PeripheralState::connecting);
    // Asked again while heard; given up once it has not been heard for a
    // while, with what BlueZ said last.
    const std::string failed = "failed " + label(kPhone) + " error: Page Timeout (org.bluez.Error.Failed)";
    // The peripheral's pending connect request, watched below.
    auto& request = std::dynamic_pointer_cast<platform::BluezPeripheral>(failing)->request;
    // The first Connect has failed and no call is in flight, but nothing is reported yet.
    ASSERT_TRUE(BluezTest::wait_until([&] { return request && request->failures == 1 && !request->in_flight; }));
    EXPECT_FALSE(seen(*recorder, failed));
    // The phone is not heard again during the silence limit, so the central gives up and reports
    // BlueZ's last error; Connect was called only once.
    advance(platform::BluezCentralManager::kConnectSilenceLimit);
    ASSERT_TRUE(seen(*recorder, failed)) << testing::PrintToString(recorder->events);
    EXPECT_EQ(fake.calls(FakeBluez::device_path(kPhone), "Connect"), 1);
    EXPECT_EQ(failing->state(), PeripheralState::disconnected);

    central->connectPeripheral_options(phone);
    ASSERT_TRUE(wait_for(*recorder, "connected " + label(kOtherPhone)));
    EXPECT_EQ(phone->state(), PeripheralState::connected);
    recorder->take();
    // Asked again while connected: BlueZ says so, and the link is confirmed.
    central->connectPeripheral_options(phone);
    ASSERT_TRUE(wait_for(*recorder, "connected " + label(kOtherPhone)));
    // Service discovery events go to the peripheral's own delegate.
    phone->set_delegate(recorder);
    phone->discoverServices(std::nullopt);
    ASSERT_TRUE(wait_for(*recorder, "services " + label(kOtherPhone) +
                                        " [<Service UUID=" + platform::CompanionPhoneProfile::service + ">]"));

    central->cancelPeripheralConnection(phone);
    // The state stays disconnecting until BlueZ reports that the link is down.
    EXPECT_EQ(phone->state(), PeripheralState::disconnecting);
    ASSERT_TRUE(wait_for(*recorder, "disconnected " + label(kOtherPhone)));
    EXPECT_EQ(phone->state(), PeripheralState::disconnected);
    EXPECT_EQ(fake.calls(FakeBluez::device_path(kOtherPhone), "Disconnect"), 1);
    EXPECT_EQ(fake.calls(FakeBluez::device_path(kOtherPhone), "Connect"), 2);
}

TEST_F(BluezBackendTest, ARequestEndsWithItsCentral) {
    auto recorder = std::make_shared<BluetoothRecorder>();
    auto central = start(recorder);
    fake.connection_fails(kPhone, "le-connection-abort-by-local");
    fake.phone_appears(kPhone, "Ann", "uid-1", "80", -61);
    ASSERT_TRUE(wait_for(*recorder, "report " + label(kPhone) + " -61"));
    auto peripheral = std::dynamic_pointer_cast<platform::BluezPeripheral>(recorder->discovered[0]);
    central->connectPeripheral_options(peripheral);
    ASSERT_TRUE(BluezTest::wait_until(
        [&] { return peripheral->request && peripheral->request->failures == 1 && !peripheral->request->in_flight; }));
    // After the failure a retry is scheduled.
    EXPECT_TRUE(peripheral->request->retry_timer.active());
    // The peripheral lives on (a record holds it); its request's timers do not.
    central.reset();
    EXPECT_FALSE(peripheral->request.has_value());
    // Twice the silence limit passes with no failure report, so the last event is still the
    // discovery report.
    advance(platform::BluezCentralManager::kConnectSilenceLimit * 2);
    EXPECT_EQ(recorder->events.back(), "report " + label(kPhone) + " -61");
}

// Throws from the first state report, then records like any other.
class ThrowingRecorder : public BluetoothRecorder {
public:
    // Records before throwing, so the state event is present even on the call that throws.
    void centralManagerDidUpdateState(platform::CentralManager& central) override {
        BluetoothRecorder::centralManagerDidUpdateState(central);
        if (!thrown_) {
            thrown_ = true;
            throw std::runtime_error("delegate failure");
        }
    }

private:
    bool thrown_ = false;
};

TEST_F(BluezBackendTest, ADelegateThatThrowsIsReportedAndTheCentralGoesOn) {
    auto recorder = std::make_shared<ThrowingRecorder>();
    auto central = start(recorder);
    // start() still saw "state powered on" because it was recorded before the throw, and the
    // exception was reported exactly once.
    ASSERT_EQ(reported_exceptions().size(), 1u);
    EXPECT_THAT(reported_exceptions()[0], HasSubstr("delegate failure"));
    fake.phone_appears(kPhone, "Ann", "uid-1", "80", -61);
    EXPECT_TRUE(wait_for(*recorder, "report " + label(kPhone) + " -61"));
}

TEST_F(BluezBackendTest, OnlyTheMainQueueIsServed) {
    auto recorder = std::make_shared<BluetoothRecorder>();
    // A serial queue other than main is refused with invalid_argument.
    EXPECT_THROW(platform::BluezCentralManager::create(connection, recorder,
                                                       platform::DispatchQueue::create_serial("elsewhere")),
                 std::invalid_argument);
    EXPECT_NE(platform::BluezCentralManager::create(connection, recorder, platform::DispatchQueue::main()), nullptr);
}

}  // namespace
}  // namespace bluez_testing
