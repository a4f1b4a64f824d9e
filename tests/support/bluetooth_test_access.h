#pragma once

#include <array>
#include <string>

#include "core/bluetooth.h"
#include "platform/bluetooth/central_manager.h"

// The central is a process-wide instance; tests and benchmarks make a fresh
// one for each world and reach the manager it drives.
class BluetoothTestAccess {
public:
    // The instance if one was made, else null; makes none.
    static Bluetooth* existing() { return Bluetooth::_instance_slot().get(); }
    static Bluetooth& instance() { return Bluetooth::_shared(); }
    static void reset() { Bluetooth::_instance_slot().reset(); }
    static platform::CentralManager& central() { return *instance().central_; }

    // Every notification the central posts.
    static const std::array<const std::string*, 9>& notification_names() {
        static const std::array<const std::string*, 9> names{
            &Bluetooth::DidDetectBluetoothUnsupported,          &Bluetooth::DidDetectBluetoothPoweredOff,
            &Bluetooth::DidStartScanningNotification,           &Bluetooth::DidFindDeviceNotification,
            &Bluetooth::DidUpdateRSSIForDeviceNotification,     &Bluetooth::DidUpdateNameForDeviceNotification,
            &Bluetooth::DidUpdateUniqueIDForDeviceNotification, &Bluetooth::DidDeleteDuplicatesNotification,
            &Bluetooth::DidUpdateChargeForDeviceNotification};
        return names;
    }
};
