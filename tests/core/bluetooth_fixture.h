#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/bluetooth.h"
#include "platform/notifications/notification_center.h"
#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"
#include "platform/simulated/bluetooth/simulated_central_manager.h"
#include "tests/support/bluetooth_test_access.h"
#include "tests/support/test_support.h"

namespace bluetooth_testing {

constexpr const char* kPhone = "6A1F0000-0000-4000-8000-00000000A001";
constexpr const char* kPhoneAgain = "6A1F0000-0000-4000-8000-00000000A002";
constexpr const char* kSpeaker = "6A1F0000-0000-4000-8000-00000000B001";

// One posted notification of the central, as observers see it.
struct Posted {
    std::string name;
    bool has_object = false;
    std::shared_ptr<IOSDevice> device;
};

// A fresh simulated radio and a fresh Bluetooth instance for every test; the
// nine notifications are written down as they are posted.
class BluetoothTest : public testing_support::VirtualTimeTest {
protected:
    BluetoothTest();
    ~BluetoothTest() override;

    platform::SimulatedBluetoothWorld& world() { return *world_; }
    Bluetooth& bluetooth() { return BluetoothTestAccess::instance(); }
    platform::SimulatedCentralManager& central();

    // Creates the instance through a class-level call and lets the central
    // report powered on.
    void start();
    // Long enough for a connection, its discoveries and reads to be answered.
    void settle() { advance(1); }
    // A phone, heard once, connected and read; the diagnostics it caused are
    // dropped.
    std::shared_ptr<IOSDevice> known_phone(const char* id, const char* uid = "uid-1");
    std::shared_ptr<IOSDevice> record(const char* id);

    // Notification names posted since last asked, "Name" or "Name ABCD" with
    // the last four characters of the record's identifier.
    std::vector<std::string> take_posted();
    std::vector<Posted> posted;

    static std::vector<std::string> lines(const std::string& text);

private:
    std::shared_ptr<platform::SimulatedBluetoothWorld> world_;
    std::shared_ptr<platform::SimulatedBluetoothWorld> previous_world_;
    std::vector<platform::Observation> observations_;
};

}  // namespace bluetooth_testing
