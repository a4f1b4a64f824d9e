/*
 * Answers a central's GATT requests from the SimulatedDevice that the manager's world holds under
 * this peripheral's identifier, later and through the manager's answer_later, and only for the
 * connection generation the request was made in. Each request first counts itself on the device,
 * then hands its work to when_connected; answerable checks generation, state, manager and device
 * again before the work reads the device's data or failure settings and calls the delegate through
 * deliver. Service and characteristic objects live in known_, so repeated discoveries return the
 * same objects, and owner_of rejects objects this peripheral did not hand out.
 */
#include "platform/simulated/bluetooth/simulated_peripheral.h"

#include <algorithm>
#include <stdexcept>

#include "platform/runtime/clock.h"
#include "platform/simulated/bluetooth/simulated_central_manager.h"

namespace platform {
namespace {

// No filter wants every UUID; an empty filter list wants none.
bool wanted(const std::optional<Peripheral::UUIDList>& filter, const BluetoothUUID& uuid) {
    return !filter || std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

BluetoothErrorPtr make_error(BluetoothError::Code code, std::string text) {
    return std::make_shared<const BluetoothError>(code, std::move(text));
}

}  // namespace

SimulatedPeripheral::SimulatedPeripheral(std::weak_ptr<SimulatedCentralManager> central, BluetoothUUID identifier,
                                         std::optional<std::string> name)
    : Peripheral(std::move(identifier), std::move(name)), central_(std::move(central)) {}

// The generation moves on every change, to connected as well, so work scheduled before a drop and
// reconnect finds a newer generation in answerable and is discarded.
void SimulatedPeripheral::change_state(PeripheralState state) {
    set_state(state);
    ++generation_;
    // Every state but connected clears the notifying flag of each known characteristic, in all
    // services.
    if (state == PeripheralState::connected) return;
    // A link that is gone takes its subscriptions with it.
    for (auto& known : known_)
        for (auto& characteristic : known.characteristics) characteristic->set_notifying(false);
}

// Fails when the generation has moved on, the link is not connected, the manager is gone or the
// world no longer holds the device; on success the caller's shared_ptr keeps the manager alive
// while the work uses the device.
bool SimulatedPeripheral::answerable(std::uint64_t generation, std::shared_ptr<SimulatedCentralManager>& central,
                                     SimulatedDevice*& device) const {
    if (generation != generation_ || state() != PeripheralState::connected) return false;
    central = central_.lock();
    if (!central) return false;
    device = central->world().find(identifier());
    return device != nullptr;
}

// A request made while not connected, or after the manager is gone, is never scheduled, so its
// delegate callback never comes; the weak self keeps a pending answer from holding the peripheral
// alive.
void SimulatedPeripheral::when_connected(std::function<void(SimulatedDevice& device)> work) {
    auto central = central_.lock();
    if (!central || state() != PeripheralState::connected) return;
    central->answer_later([weak = weak_from_this(), generation = generation_, work = std::move(work)] {
        auto self = weak.lock();
        std::shared_ptr<SimulatedCentralManager> central;
        SimulatedDevice* device = nullptr;
        if (self && self->answerable(generation, central, device)) work(*device);
    });
}

// The member pointer picks the counter; nothing is counted while not connected or when the world
// lacks the device.
void SimulatedPeripheral::count(int SimulatedDevice::Counters::*counter) {
    auto central = central_.lock();
    if (!central || state() != PeripheralState::connected) return;
    if (auto* device = central->world().find(identifier())) ++(device->counters.*counter);
}

// Linear search by UUID, making a new Service the first time; known_ is a deque, so references
// returned earlier stay valid after emplace_back.
SimulatedPeripheral::KnownService& SimulatedPeripheral::known_service(const BluetoothUUID& uuid) {
    for (auto& known : known_)
        if (known.service->UUID() == uuid) return known;
    return known_.emplace_back(KnownService{std::make_shared<Service>(uuid), {}});
}

// Matches by object identity, not by UUID, so an equal-UUID service from another peripheral
// throws.
SimulatedPeripheral::KnownService& SimulatedPeripheral::owner_of(const std::shared_ptr<Service>& service) {
    for (auto& known : known_)
        if (known.service == service) return known;
    throw std::invalid_argument("the service does not belong to this peripheral");
}

SimulatedPeripheral::KnownService& SimulatedPeripheral::owner_of(
    const std::shared_ptr<Characteristic>& characteristic) {
    for (auto& known : known_)
        for (auto& mine : known.characteristics)
            if (mine == characteristic) return known;
    throw std::invalid_argument("the characteristic does not belong to this peripheral");
}

// A configured discovery error is reported to the delegate and leaves the service list untouched.
void SimulatedPeripheral::discoverServices(std::optional<UUIDList> uuids) {
    count(&SimulatedDevice::Counters::service_discoveries);
    when_connected([this, uuids = std::move(uuids)](SimulatedDevice& device) {
        if (device.service_discovery_error) {
            auto error = make_error(BluetoothError::Code::unknown, *device.service_discovery_error);
            deliver([&](PeripheralDelegate& d) { d.peripheral_didDiscoverServices(shared_from_this(), error); });
            return;
        }
        // Found services keep the device's order, and only those passing the filter go to
        // set_services; services left out stay in known_ and reappear as the same objects later.
        ServiceList found;
        for (const auto& gatt : device.services)
            if (wanted(uuids, gatt.uuid)) found.push_back(known_service(gatt.uuid).service);
        set_services(std::move(found));
        deliver([&](PeripheralDelegate& d) { d.peripheral_didDiscoverServices(shared_from_this(), nullptr); });
    });
}

void SimulatedPeripheral::discoverCharacteristics_forService(std::optional<UUIDList> uuids,
                                                             const std::shared_ptr<Service>& service) {
    // Called only for its throw, so a foreign service is rejected before anything is counted or
    // scheduled.
    owner_of(service);
    count(&SimulatedDevice::Counters::characteristic_discoveries);
    when_connected([this, uuids = std::move(uuids), service](SimulatedDevice& device) {
        if (device.characteristic_discovery_error) {
            auto error = make_error(BluetoothError::Code::unknown, *device.characteristic_discovery_error);
            deliver([&](PeripheralDelegate& d) {
                d.peripheral_didDiscoverCharacteristicsForService_error(shared_from_this(), service, error);
            });
            return;
        }
        // Looked up again at answer time; the deque keeps this reference valid while
        // characteristics are appended.
        auto& known = owner_of(service);
        Service::CharacteristicList found;
        // A device lacking this service yields an empty list and a successful callback.
        if (const auto* gatt = device.find_service(service->UUID())) {
            for (const auto& gatt_characteristic : gatt->characteristics) {
                if (!wanted(uuids, gatt_characteristic.uuid)) continue;
                // Reuses the characteristic object already made for this UUID, otherwise appends a
                // new one; prev(end) then points at it.
                auto it = std::find_if(known.characteristics.begin(), known.characteristics.end(),
                                       [&](const auto& c) { return c->UUID() == gatt_characteristic.uuid; });
                if (it == known.characteristics.end()) {
                    known.characteristics.push_back(std::make_shared<Characteristic>(gatt_characteristic.uuid));
                    it = std::prev(known.characteristics.end());
                }
                found.push_back(*it);
            }
        }
        service->set_characteristics(std::move(found));
        deliver([&](PeripheralDelegate& d) {
            d.peripheral_didDiscoverCharacteristicsForService_error(shared_from_this(), service, nullptr);
        });
    });
}

// The owning service's UUID is taken at request time so the lookup stays within that service.
void SimulatedPeripheral::readValueForCharacteristic(const std::shared_ptr<Characteristic>& characteristic) {
    const auto service_uuid = owner_of(characteristic).service->UUID();
    count(&SimulatedDevice::Counters::reads);
    when_connected([this, characteristic, service_uuid](SimulatedDevice& device) {
        BluetoothErrorPtr error;
        if (auto* gatt = device.find_characteristic(characteristic->UUID(), &service_uuid)) {
            // A device characteristic without a value stores an empty value; a missing one leaves
            // the value as it was and reports attribute_not_found.
            characteristic->set_value(gatt->value);
        } else {
            error = make_error(BluetoothError::Code::attribute_not_found, "The attribute could not be found.");
        }
        deliver([&](PeripheralDelegate& d) {
            d.peripheral_didUpdateValueForCharacteristic_error(shared_from_this(), characteristic, error);
        });
    });
}

void SimulatedPeripheral::setNotifyValue_forCharacteristic(bool enabled,
                                                           const std::shared_ptr<Characteristic>& characteristic) {
    owner_of(characteristic);
    count(&SimulatedDevice::Counters::notify_requests);
    // On a configured notify error the notifying flag stays as it was; the delegate is called
    // either way.
    when_connected([this, enabled, characteristic](SimulatedDevice& device) {
        BluetoothErrorPtr error;
        if (device.notify_error) {
            error = make_error(BluetoothError::Code::unknown, *device.notify_error);
        } else {
            characteristic->set_notifying(enabled);
        }
        deliver([&](PeripheralDelegate& d) {
            d.peripheral_didUpdateNotificationStateForCharacteristic_error(shared_from_this(), characteristic, error);
        });
    });
}

// Matches by UUID across every known service, only where notifying is set; while not connected, or
// with no subscriber, the list comes back empty.
std::vector<std::shared_ptr<Characteristic>> SimulatedPeripheral::take_notification(
    const BluetoothUUID& uuid, const std::optional<BluetoothData>& value) {
    std::vector<std::shared_ptr<Characteristic>> notified;
    if (state() != PeripheralState::connected) return notified;
    for (auto& known : known_)
        for (auto& characteristic : known.characteristics)
            if (characteristic->UUID() == uuid && characteristic->isNotifying()) {
                characteristic->set_value(value);
                notified.push_back(characteristic);
            }
    return notified;
}

}  // namespace platform
