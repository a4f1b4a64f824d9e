/*
 * Fixture that gives each test a fresh simulated Bluetooth world and one recorder, and puts the
 * previous world back when the test ends. Its helpers build on each other: start_scanning, then
 * connect, then discover, then characteristic. Each helper assumes the earlier ones have run. Each
 * one advances virtual time and then empties the recorder, so tests see only the lines caused by
 * their own actions.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/bluetooth/central_manager.h"
#include "platform/bluetooth/companion_phone_profile.h"
#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"
#include "platform/simulated/bluetooth/simulated_central_manager.h"
#include "tests/platform/simulated/bluetooth/bluetooth_recorder.h"
#include "tests/support/test_support.h"

namespace simulated_bluetooth_testing {

using platform::BluetoothUUID;
using platform::CentralManagerState;
using platform::CompanionPhoneProfile;
using platform::PeripheralState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Test identifiers; their labels are their last four characters: A001, A002 and B001.
inline constexpr const char* kPhone = "6A1F0000-0000-4000-8000-00000000A001";
inline constexpr const char* kPhoneAgain = "6A1F0000-0000-4000-8000-00000000A002";
inline constexpr const char* kSpeaker = "6A1F0000-0000-4000-8000-00000000B001";

inline BluetoothUUID uuid(const char* text) {
    return BluetoothUUID::UUIDWithString(text);
}

class SimulatedBluetoothTest : public testing_support::VirtualTimeTest {
protected:
    // world_ is declared before previous_world_, so it already exists when install puts it in
    // place and returns the world it replaced.
    SimulatedBluetoothTest()
        : world_(std::make_shared<platform::SimulatedBluetoothWorld>()),
          previous_world_(platform::SimulatedBluetoothWorld::install(world_)),
          recorder_(std::make_shared<testing_support::BluetoothRecorder>()) {}
    ~SimulatedBluetoothTest() override { platform::SimulatedBluetoothWorld::install(previous_world_); }

    platform::SimulatedBluetoothWorld& world() { return *world_; }
    testing_support::BluetoothRecorder& recorder() { return *recorder_; }

    // A central whose first state has arrived, scanning for everything.
    platform::CentralManager& start_scanning(bool allow_duplicates = true) {
        central_ = platform::CentralManager::create(recorder_);
        // Gives the first state time to arrive; a scan requested before the central is powered on
        // is not started.
        advance(0.1);
        central_->scanForPeripheralsWithServices_options(std::nullopt, {allow_duplicates});
        recorder_->take();
        return *central_;
    }

    // The peripheral object of a device, heard once and connected.
    std::shared_ptr<platform::Peripheral> connect(const char* id) {
        // Requires a device added under id and a scanning central. The report is delivered at
        // once, so discovered.back() is this device's peripheral.
        world_->report(id, -50);
        auto peripheral = recorder_->discovered.back();
        peripheral->set_delegate(recorder_);
        central_->connectPeripheral_options(peripheral);
        advance(0.1);
        recorder_->take();
        return peripheral;
    }

    // Connected, with the companion service and its characteristics discovered.
    std::shared_ptr<platform::Peripheral> discover(const char* id) {
        auto peripheral = connect(id);
        peripheral->discoverServices(std::vector{uuid(CompanionPhoneProfile::service)});
        advance(0.1);
        // Relies on the companion service being the first entry that the filtered discovery lists.
        peripheral->discoverCharacteristics_forService(std::nullopt, peripheral->services()->front());
        advance(0.1);
        recorder_->take();
        return peripheral;
    }

    // Returns null when the first service has no characteristic with that UUID; discover must have
    // run first.
    std::shared_ptr<platform::Characteristic> characteristic(const platform::Peripheral& peripheral, const char* text) {
        for (auto& c : *peripheral.services()->front()->characteristics())
            if (c->UUID() == uuid(text)) return c;
        return nullptr;
    }

    std::shared_ptr<platform::SimulatedBluetoothWorld> world_;
    std::shared_ptr<platform::SimulatedBluetoothWorld> previous_world_;
    std::shared_ptr<testing_support::BluetoothRecorder> recorder_;
    // Null until start_scanning runs.
    std::shared_ptr<platform::CentralManager> central_;
};

}  // namespace simulated_bluetooth_testing
