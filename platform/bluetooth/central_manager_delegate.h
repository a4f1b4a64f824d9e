/*
 * Declares the interface a central manager reports to; the four optional callbacks have empty
 * default bodies in delegate_defaults.cpp, so a subclass overrides only what it uses.
 */
#pragma once

#include <memory>

#include "platform/bluetooth/bluetooth_error.h"
#include "platform/bluetooth/bluetooth_types.h"

namespace platform {

// Forward declarations are enough because every callback takes these by reference or shared_ptr.
class CentralManager;
class Peripheral;

// Told of what a central manager sees, on the queue the manager was created
// for. Only the state change must be handled.
class CentralManagerDelegate {
public:
    virtual ~CentralManagerDelegate() = default;

    // No state is passed; the new one is read from central.state().
    virtual void centralManagerDidUpdateState(CentralManager& central) = 0;
    // advertisement_data holds the optional local name and the advertised service UUIDs.
    virtual void centralManager_didDiscoverPeripheral_advertisementData_RSSI(
        CentralManager& central, const std::shared_ptr<Peripheral>& peripheral,
        const AdvertisementData& advertisement_data, int rssi);
    virtual void centralManager_didConnectPeripheral(CentralManager& central,
                                                     const std::shared_ptr<Peripheral>& peripheral);
    virtual void centralManager_didFailToConnectPeripheral_error(CentralManager& central,
                                                                 const std::shared_ptr<Peripheral>& peripheral,
                                                                 const BluetoothErrorPtr& error);
    // error is null for a disconnect without an error.
    virtual void centralManager_didDisconnectPeripheral_error(CentralManager& central,
                                                              const std::shared_ptr<Peripheral>& peripheral,
                                                              const BluetoothErrorPtr& error);
};

}  // namespace platform
