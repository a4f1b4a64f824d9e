/*
 * Holds the simulated radio: one process-wide installed world, the devices keyed by UUID, and weak
 * references to the central managers attached to it. Each scripted change (power, a device added
 * or coming into range, a report, a value, a dropped link) is pushed to every live central before
 * the call returns, and centrals read devices back through find. Text identifiers are turned into
 * UUIDs with BluetoothUUID::UUIDWithString before any lookup.
 */
#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"

#include <stdexcept>

#include "platform/bluetooth/companion_phone_profile.h"
#include "platform/simulated/bluetooth/simulated_central_manager.h"

namespace platform {
namespace {

std::shared_ptr<SimulatedBluetoothWorld>& installed_world() {
    // The holder is allocated once and never deleted, so it stays usable even while other statics
    // are being destroyed.
    static auto* world = new std::shared_ptr<SimulatedBluetoothWorld>(std::make_shared<SimulatedBluetoothWorld>());
    return *world;
}

BluetoothUUID uuid(std::string_view text) {
    return BluetoothUUID::UUIDWithString(text);
}

}  // namespace

SimulatedBluetoothWorld& SimulatedBluetoothWorld::shared() {
    return *installed_world();
}

std::shared_ptr<SimulatedBluetoothWorld> SimulatedBluetoothWorld::shared_pointer() {
    return installed_world();
}

std::shared_ptr<SimulatedBluetoothWorld> SimulatedBluetoothWorld::install(
    std::shared_ptr<SimulatedBluetoothWorld> world) {
    // A null world is replaced by a fresh default one, so the installed pointer is never null and
    // shared() can dereference it.
    if (!world) world = std::make_shared<SimulatedBluetoothWorld>();
    // std::exchange returns the previous world, which callers can install again to restore it.
    return std::exchange(installed_world(), std::move(world));
}

void SimulatedBluetoothWorld::set_power(CentralManagerState state) {
    // Setting the current state again sends nothing to the centrals.
    if (state == power_) return;
    power_ = state;
    for (auto& central : centrals()) central->power_changed(state);
}

void SimulatedBluetoothWorld::set_answer_delay(double seconds) {
    // Written as a negated comparison so that NaN is refused as well as negative values.
    if (!(seconds >= 0)) throw std::invalid_argument("answer delay must not be negative");
    answer_delay_ = seconds;
}

SimulatedDevice& SimulatedBluetoothWorld::phone(std::string_view identifier, std::string_view name,
                                                std::string_view unique_id, std::string_view charge_text) {
    // The name goes both into the device itself and into the name characteristic below.
    SimulatedDevice phone(uuid(identifier), std::string(name));
    const auto service = uuid(CompanionPhoneProfile::service);
    phone.advertised_services.push_back(service);
    phone.add_characteristic(service, uuid(CompanionPhoneProfile::name_characteristic), bluetooth_data(name));
    phone.add_characteristic(service, uuid(CompanionPhoneProfile::id_characteristic), bluetooth_data(unique_id));
    phone.add_characteristic(service, uuid(CompanionPhoneProfile::battery_characteristic), bluetooth_data(charge_text));
    return add(std::move(phone));
}

SimulatedDevice& SimulatedBluetoothWorld::device(std::string_view identifier, std::optional<std::string> name) {
    SimulatedDevice device(uuid(identifier), std::move(name));
    // "180F" and "2A19" are the standard battery service and battery level characteristic.
    device.add_characteristic(uuid("180F"), uuid("2A19"), BluetoothData{100});
    return add(std::move(device));
}

SimulatedDevice& SimulatedBluetoothWorld::copy_device(std::string_view from, std::string_view to) {
    // Copies everything, including services, values and in_range; at throws if from is unknown.
    SimulatedDevice copy = at(from);
    copy.identifier = uuid(to);
    // The copy starts with fresh counters, so requests made to the original are not counted twice.
    copy.counters = {};
    return add(std::move(copy));
}

SimulatedDevice& SimulatedBluetoothWorld::add(SimulatedDevice device) {
    // The identifier is copied first because device is moved into the map on the next line.
    const auto id = device.identifier;
    auto [it, inserted] = devices_.emplace(id, std::move(device));
    // emplace leaves the existing entry untouched, so on a duplicate the passed device is simply
    // dropped.
    if (!inserted) throw std::invalid_argument("a simulated device already has the identifier " + id.UUIDString());
    // Telling the centrals lets a connection request that waited for this identifier go on.
    if (it->second.in_range)
        for (auto& central : centrals()) central->device_in_range(id);
    return it->second;
}

SimulatedDevice* SimulatedBluetoothWorld::find(const BluetoothUUID& identifier) {
    auto it = devices_.find(identifier);
    // The pointer refers into the map and stays valid until remove erases that entry.
    return it == devices_.end() ? nullptr : &it->second;
}

SimulatedDevice* SimulatedBluetoothWorld::find(std::string_view identifier) {
    return find(uuid(identifier));
}

SimulatedDevice& SimulatedBluetoothWorld::at(std::string_view identifier) {
    auto* device = find(identifier);
    if (!device) throw std::invalid_argument("no simulated device has the identifier " + std::string(identifier));
    return *device;
}

void SimulatedBluetoothWorld::report(std::string_view identifier, int rssi) {
    // Goes through at, so an unknown text identifier throws before any central is reached.
    report(at(identifier).identifier, rssi);
}

void SimulatedBluetoothWorld::report(const BluetoothUUID& id, int rssi) {
    auto* device = find(id);
    if (!device) throw std::invalid_argument("no simulated device has the identifier " + id.UUIDString());
    if (!device->in_range) throw std::invalid_argument("the simulated device is out of range: " + id.UUIDString());
    // By index, and looking the device up again after the first central: a
    // delegate may script the world while it hears the report. Reports are
    // the hot path, so no copy of the list is made.
    for (std::size_t i = 0; i < centrals_.size(); ++i) {
        if (i > 0) {
            device = find(id);
            if (!device || !device->in_range) return;
        }
        // Centrals that have been destroyed are skipped.
        if (auto central = centrals_[i].lock()) central->advertisement(*device, rssi);
    }
}

void SimulatedBluetoothWorld::set_value(std::string_view identifier, std::string_view characteristic,
                                        std::optional<BluetoothData> value) {
    auto& device = at(identifier);
    const auto char_uuid = uuid(characteristic);
    // With no service given, every service is searched and the first characteristic with this UUID
    // is used.
    auto* gatt = device.find_characteristic(char_uuid);
    if (!gatt) throw std::invalid_argument("the simulated device does not serve " + char_uuid.UUIDString());
    // A nullopt value is stored too; only the stored value changes, the characteristic stays.
    gatt->value = std::move(value);
    // Copied so the loop never reads device, which a delegate may remove while it hears the
    // change.
    const auto id = device.identifier;
    // Every central is told; each one only notifies for a peripheral it has handed out.
    for (auto& central : centrals()) central->value_changed(id, char_uuid);
}

void SimulatedBluetoothWorld::set_battery(std::string_view identifier, std::string_view text) {
    set_value(identifier, CompanionPhoneProfile::battery_characteristic, bluetooth_data(text));
}

void SimulatedBluetoothWorld::disconnect(std::string_view identifier, std::string description) {
    const auto id = at(identifier).identifier;
    // One error object is shared by every central; only centrals holding a connected peripheral
    // react to it.
    auto error =
        std::make_shared<const BluetoothError>(BluetoothError::Code::connection_timeout, std::move(description));
    for (auto& central : centrals()) central->link_lost(id, error);
}

void SimulatedBluetoothWorld::set_in_range(std::string_view identifier, bool in_range) {
    auto& device = at(identifier);
    // Setting the same value again sends nothing.
    if (device.in_range == in_range) return;
    device.in_range = in_range;
    const auto id = device.identifier;
    if (in_range) {
        for (auto& central : centrals()) central->device_in_range(id);
    } else {
        // Leaving range uses the default link-lost text; connecting peripherals are not affected
        // and keep waiting.
        disconnect(identifier);
    }
}

void SimulatedBluetoothWorld::remove(std::string_view identifier) {
    const auto id = at(identifier).identifier;
    // Links drop while the device still exists; a connection attempt still pending for it then
    // finds no device and waits until one with this identifier is added again.
    disconnect(identifier);
    devices_.erase(id);
}

std::vector<std::shared_ptr<SimulatedCentralManager>> SimulatedBluetoothWorld::centrals() {
    std::vector<std::shared_ptr<SimulatedCentralManager>> live;
    // Expired entries are skipped but not pruned here; attach prunes them.
    for (auto& weak : centrals_)
        if (auto central = weak.lock()) live.push_back(std::move(central));
    return live;
}

void SimulatedBluetoothWorld::attach(const std::shared_ptr<SimulatedCentralManager>& central) {
    // Pruning on each attach keeps the list from growing with destroyed managers.
    std::erase_if(centrals_, [](const std::weak_ptr<SimulatedCentralManager>& weak) { return weak.expired(); });
    centrals_.push_back(central);
}

}  // namespace platform
