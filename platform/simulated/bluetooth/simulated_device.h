#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/bluetooth_types.h"
#include "platform/bluetooth/bluetooth_uuid.h"

namespace platform {

// A remote device in the simulated radio: what it advertises, the GATT
// database it serves, the failures it has been told to produce, and counts of
// what centrals asked of it. Scripts change its values through
// SimulatedBluetoothWorld so that subscribed centrals are told.
struct SimulatedDevice {
    struct GattCharacteristic {
        BluetoothUUID uuid;
        std::optional<BluetoothData> value;
    };
    struct GattService {
        BluetoothUUID uuid;
        std::vector<GattCharacteristic> characteristics;
    };
    struct Counters {
        int connect_requests = 0;
        int connections = 0;
        int cancel_requests = 0;
        int service_discoveries = 0;
        int characteristic_discoveries = 0;
        int reads = 0;
        int notify_requests = 0;
    };

    SimulatedDevice(BluetoothUUID identifier_, std::optional<std::string> name_)
        : identifier(std::move(identifier_)), name(std::move(name_)) {}

    GattService& add_service(const BluetoothUUID& uuid);
    // Adds the characteristic to the service, adding the service if needed.
    GattCharacteristic& add_characteristic(const BluetoothUUID& service, const BluetoothUUID& uuid,
                                           std::optional<BluetoothData> value);
    const GattService* find_service(const BluetoothUUID& uuid) const;
    // The first characteristic with this UUID, in `service` or, without one,
    // in any service.
    GattCharacteristic* find_characteristic(const BluetoothUUID& uuid, const BluetoothUUID* service = nullptr);

    BluetoothUUID identifier;
    std::optional<std::string> name;
    std::vector<BluetoothUUID> advertised_services;
    std::vector<GattService> services;
    // Out of range: no reports, connections drop, connection requests wait.
    bool in_range = true;

    // When set, every such request fails with this description.
    std::optional<std::string> connect_error;
    std::optional<std::string> service_discovery_error;
    std::optional<std::string> characteristic_discovery_error;
    std::optional<std::string> notify_error;

    Counters counters;
};

}  // namespace platform
