/*
 * Declares how a peripheral delivers its answers; each callback has an empty default body in
 * delegate_defaults.cpp.
 */
#pragma once

#include <memory>

#include "platform/bluetooth/bluetooth_error.h"

namespace platform {

// Forward declarations are enough because the callbacks take these only through shared_ptr.
class Characteristic;
class Peripheral;
class Service;

// Told of the answers of a peripheral, on the queue of its central manager.
// Every callback is optional.
class PeripheralDelegate {
public:
    virtual ~PeripheralDelegate() = default;

    // Unlike the central manager's callbacks, these get no manager and take the peripheral as
    // shared_ptr, so the delegate can keep it.
    virtual void peripheral_didDiscoverServices(const std::shared_ptr<Peripheral>& peripheral,
                                                const BluetoothErrorPtr& error);
    // service is the one whose characteristics were asked for; error is null when there was no
    // error.
    virtual void peripheral_didDiscoverCharacteristicsForService_error(const std::shared_ptr<Peripheral>& peripheral,
                                                                       const std::shared_ptr<Service>& service,
                                                                       const BluetoothErrorPtr& error);
    virtual void peripheral_didUpdateValueForCharacteristic_error(const std::shared_ptr<Peripheral>& peripheral,
                                                                  const std::shared_ptr<Characteristic>& characteristic,
                                                                  const BluetoothErrorPtr& error);
    virtual void peripheral_didUpdateNotificationStateForCharacteristic_error(
        const std::shared_ptr<Peripheral>& peripheral, const std::shared_ptr<Characteristic>& characteristic,
        const BluetoothErrorPtr& error);
};

}  // namespace platform
