/*
 * Keeps a simulated device's GATT table: services in the order added, each with its
 * characteristics. add_service reuses a service with the same UUID, while add_characteristic
 * appends without checking for duplicates, so lookups return the first match.
 */
#include "platform/simulated/bluetooth/simulated_device.h"

namespace platform {

SimulatedDevice::GattService& SimulatedDevice::add_service(const BluetoothUUID& uuid) {
    for (auto& service : services)
        if (service.uuid == uuid) return service;
    return services.emplace_back(GattService{uuid, {}});
}

SimulatedDevice::GattCharacteristic& SimulatedDevice::add_characteristic(const BluetoothUUID& service,
                                                                         const BluetoothUUID& uuid,
                                                                         std::optional<BluetoothData> value) {
    return add_service(service).characteristics.emplace_back(GattCharacteristic{uuid, std::move(value)});
}

const SimulatedDevice::GattService* SimulatedDevice::find_service(const BluetoothUUID& uuid) const {
    for (const auto& service : services)
        if (service.uuid == uuid) return &service;
    return nullptr;
}

SimulatedDevice::GattCharacteristic* SimulatedDevice::find_characteristic(const BluetoothUUID& uuid,
                                                                          const BluetoothUUID* service) {
    for (auto& s : services) {
        // A null service searches every service in order.
        if (service && s.uuid != *service) continue;
        for (auto& c : s.characteristics)
            if (c.uuid == uuid) return &c;
    }
    return nullptr;
}

}  // namespace platform
