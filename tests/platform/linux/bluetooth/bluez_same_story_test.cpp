#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/service_identifiers.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"
#include "platform/simulated/bluetooth/simulated_central_manager.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"

namespace bluez_testing {
namespace {

using platform::CentralManagerState;
using ::testing::ElementsAre;

// The same phone on either radio: kPhone for BlueZ, this identifier for the
// simulated world.
constexpr const char* kSimulatedPhone = "6A1F0000-0000-4000-8000-00000000A001";

// One story told with the simulator's verbs to the simulated radio and to
// the BlueZ stand-in: the central must say the same lines on both.
class SameStoryTest : public BluezTest, public ::testing::WithParamInterface<const char*> {
protected:
    SameStoryTest() {
        if (!on_bluez()) {
            previous_world_ = platform::SimulatedBluetoothWorld::install(world_);
            // The fixture puts its own factory back at the end.
            platform::CentralManager::install_factory(
                [world = world_](std::weak_ptr<platform::CentralManagerDelegate> delegate,
                                 std::shared_ptr<platform::DispatchQueue> queue) {
                    return platform::SimulatedCentralManager::create(world, std::move(delegate), std::move(queue));
                });
        }
    }
    ~SameStoryTest() override {
        BluetoothTestAccess::reset();
        if (previous_world_) platform::SimulatedBluetoothWorld::install(previous_world_);
    }

    bool on_bluez() const { return std::string(GetParam()) == "BlueZ"; }

    // The verbs of the simulator's scenarios.
    void bluetooth_on() { on_bluez() ? fake.adapter_appears() : world_->set_power(CentralManagerState::powered_on); }
    void bluetooth_off() {
        if (!on_bluez()) return world_->set_power(CentralManagerState::powered_off);
        fake.bluetooth_off();
        // BlueZ's adapter may be powered again in a moment, as after a reset;
        // this one stays off.
        wait_advancing([&] { return posted(Bluetooth::DidDetectBluetoothPoweredOff) > 0; }, 1,
                       platform::BluezCentralManager::kAdapterGracePeriod);
    }
    void bluetooth_back_on() { on_bluez() ? fake.bluetooth_on() : world_->set_power(CentralManagerState::powered_on); }
    void phone_appears(int rssi) {
        if (on_bluez()) return fake.phone_appears(kPhone, "Ann", "uid-1", "80", rssi);
        world_->phone(kSimulatedPhone, "Ann", "uid-1", "80");
        world_->report(kSimulatedPhone, rssi);
    }
    void report_rssi(int rssi) { on_bluez() ? fake.report_rssi(kPhone, rssi) : world_->report(kSimulatedPhone, rssi); }
    void battery_changes(const char* charge) {
        on_bluez() ? fake.battery_changes(kPhone, charge) : world_->set_battery(kSimulatedPhone, charge);
    }

    std::string phone_identifier() const { return on_bluez() ? identifier(kPhone) : kSimulatedPhone; }
    std::shared_ptr<IOSDevice> phone() {
        for (const auto& device : bluetooth().devices())
            if (device->identifier() == phone_identifier()) return device;
        return nullptr;
    }

    // Lets the radio answer until `done`: BlueZ answers on Qt's event loop,
    // the simulated radio after its delay on the virtual clock (two seconds
    // of it at most, well before the battery refresh).
    bool run_until(const std::function<bool()>& done) {
        if (on_bluez()) return wait_until(done);
        for (int step = 0; step < 400 && !done(); ++step) advance(0.005);
        return done();
    }
    // Until the central has said `line` `count` times since last asked.
    bool run_until_said(const std::string& line, int count = 1) {
        return run_until([&] {
            for (auto& said : take_lines()) said_.push_back(said);
            return std::count(said_.begin(), said_.end(), line) >= count;
        });
    }
    // What the central said since last asked, the phone's identifier written as <phone>.
    std::vector<std::string> said() {
        for (auto& line : take_lines()) said_.push_back(line);
        std::vector<std::string> lines;
        for (auto line : said_) {
            for (auto at = line.find(phone_identifier()); at != std::string::npos; at = line.find(phone_identifier()))
                line.replace(at, phone_identifier().size(), "<phone>");
            lines.push_back(line);
        }
        said_.clear();
        return lines;
    }

private:
    std::shared_ptr<platform::SimulatedBluetoothWorld> world_ = std::make_shared<platform::SimulatedBluetoothWorld>();
    std::shared_ptr<platform::SimulatedBluetoothWorld> previous_world_;
    std::vector<std::string> said_;
};

TEST_P(SameStoryTest, APhoneIsFoundReadAndFollowedThroughBluetoothOffAndOn) {
    const std::string subscribed = std::string("subscribed to:") + BATTERY_CHAR;
    bluetooth_on();
    Bluetooth::valid_devices();
    ASSERT_TRUE(run_until([&] { return posted(Bluetooth::DidStartScanningNotification) == 1; })) << transcript();

    phone_appears(-58);
    ASSERT_TRUE(run_until_said(subscribed)) << transcript();
    EXPECT_THAT(said(), ElementsAre("New device <phone>",
                                    "connected to peripheral <Peripheral identifier=<phone>, name=\"Ann\", "
                                    "state=connected>",
                                    std::string("Discovered services [<Service UUID=") + SERVICE_UUID + ">]",
                                    got_chars_line(), "Read Value", "Read Value", subscribed));
    auto record = phone();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name(), "Ann");
    EXPECT_EQ(record->unique_id(), "uid-1");
    EXPECT_EQ(record->rssi(), -58);

    battery_changes("57");
    ASSERT_TRUE(run_until([&] { return record->charge() == 57; })) << transcript();
    for (int rssi : {-41, -73}) {
        report_rssi(rssi);
        ASSERT_TRUE(run_until([&] { return record->rssi() == rssi; })) << transcript();
    }
    EXPECT_THAT(said(), ElementsAre("Read Value"));

    bluetooth_off();
    ASSERT_TRUE(run_until([&] { return posted(Bluetooth::DidDetectBluetoothPoweredOff) == 1; })) << transcript();
    EXPECT_EQ(record->peripheral()->state(), platform::PeripheralState::disconnected);
    bluetooth_back_on();
    ASSERT_TRUE(run_until([&] { return posted(Bluetooth::DidStartScanningNotification) == 2; })) << transcript();
    // The record stays, and its reports go on.
    report_rssi(-50);
    ASSERT_TRUE(run_until([&] { return record->rssi() == -50; })) << transcript();
    EXPECT_THAT(Bluetooth::valid_devices(), ElementsAre(record));
    EXPECT_EQ(posted(Bluetooth::DidFindDeviceNotification), 1);
}

INSTANTIATE_TEST_SUITE_P(OnEitherRadio, SameStoryTest, ::testing::Values("simulated", "BlueZ"),
                         [](const auto& info) { return std::string(info.param) == "BlueZ" ? "BlueZ" : "Simulated"; });

}  // namespace
}  // namespace bluez_testing
