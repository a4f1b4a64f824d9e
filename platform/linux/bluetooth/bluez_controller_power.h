#pragma once

#include <QDBusConnection>

#include "platform/linux/bluetooth/bluez_bus_receiver.h"
#include "platform/system/bluetooth_controller_power.h"

namespace platform {

// Switches the first BlueZ adapter on or off through its Powered property.
// The switch is asynchronous: the answer says whether the request went out;
// BlueZ's refusal, or the lack of an adapter, is one log line when it comes.
class BluezControllerPower : public BluetoothControllerPower {
public:
    explicit BluezControllerPower(QDBusConnection bus);

    // Success once the request is on its way; a failure without a bus.
    Status set_powered(bool on) override;

private:
    BluezBusReceiver::Owner receiver_;
};

}  // namespace platform
