/*
 * Implements a central manager on the simulated world: create attaches it, world events arrive
 * through power_changed, advertisement, value_changed, link_lost and device_in_range, and the
 * manager's own requests are answered later through answer_later on the shared Clock. Each
 * peripheral moves between disconnected, connecting, connected and disconnecting, and scheduled
 * work captures the peripheral's generation so an answer is dropped once the generation no longer
 * matches. Every delegate call goes through deliver, so an exception in a delegate does not unwind
 * into the simulation.
 */
#include "platform/simulated/bluetooth/simulated_central_manager.h"

#include <algorithm>
#include <stdexcept>

#include "platform/runtime/clock.h"

namespace platform {

std::shared_ptr<SimulatedCentralManager> SimulatedCentralManager::create(std::shared_ptr<SimulatedBluetoothWorld> world,
                                                                         std::weak_ptr<CentralManagerDelegate> delegate,
                                                                         std::shared_ptr<DispatchQueue> queue) {
    // A null queue is accepted and means the main queue.
    if (queue && !queue->is_main())
        throw std::invalid_argument("the simulated central manager delivers on the main queue only");
    // A null world means the world installed at the moment of creation.
    if (!world) world = SimulatedBluetoothWorld::shared_pointer();
    auto central = std::make_shared<SimulatedCentralManager>(Private{}, world, std::move(delegate));
    // Attached before the first answer is scheduled, so the new manager already hears world events
    // in the meantime.
    world->attach(central);
    // Like a real controller, the first state comes a moment after creation.
    central->answer_later([weak = std::weak_ptr<SimulatedCentralManager>(central)] {
        auto self = weak.lock();
        // A power change delivered before this runs already counts as the first report, so this
        // one is dropped.
        if (!self || self->initial_state_reported_) return;
        self->initial_state_reported_ = true;
        // No callback when the state already matches; for example a powered_off world reports
        // once, while the manager is still at its starting state.
        if (self->world_->power() == self->state()) return;
        self->set_state(self->world_->power());
        self->deliver([&](CentralManagerDelegate& d) { d.centralManagerDidUpdateState(*self); });
    });
    return central;
}

SimulatedCentralManager::SimulatedCentralManager(Private, std::shared_ptr<SimulatedBluetoothWorld> world,
                                                 std::weak_ptr<CentralManagerDelegate> delegate)
    : CentralManager(std::move(delegate)), world_(std::move(world)) {}

void SimulatedCentralManager::answer_later(std::function<void()> work) {
    auto& clock = Clock::shared();
    // The delay is read when the work is scheduled, so changing it later does not move answers
    // already queued.
    clock.schedule_at(clock.now() + world_->answer_delay(), [weak = weak_from_this(), work = std::move(work)] {
        // Held for the call: the delegate may drop its manager while it runs.
        if (auto self = weak.lock()) work();
    });
}

std::shared_ptr<SimulatedPeripheral> SimulatedCentralManager::peripheral(const BluetoothUUID& identifier) const {
    auto it = peripherals_.find(identifier);
    return it == peripherals_.end() ? nullptr : it->second;
}

std::shared_ptr<SimulatedPeripheral> SimulatedCentralManager::own(const std::shared_ptr<Peripheral>& peripheral) const {
    auto simulated = std::dynamic_pointer_cast<SimulatedPeripheral>(peripheral);
    // Refuses peripherals of another type and those whose manager is not this one, including one
    // whose manager is gone.
    if (!simulated || simulated->central().lock().get() != this)
        throw std::invalid_argument("the peripheral belongs to another central manager");
    return simulated;
}

void SimulatedCentralManager::scanForPeripheralsWithServices_options(std::optional<std::vector<BluetoothUUID>> services,
                                                                     ScanOptions options) {
    // While not powered on the request is ignored and isScanning stays false.
    if (state() != CentralManagerState::powered_on) return;
    scanning_ = true;
    scan_services_ = std::move(services);
    scan_options_ = options;
    // A new scan forgets what the previous one heard, so each device is reported again once.
    seen_in_scan_.clear();
}

void SimulatedCentralManager::connectPeripheral_options(const std::shared_ptr<Peripheral>& peripheral,
                                                        std::optional<OptionMap>) {
    auto simulated = own(peripheral);
    // Counted before the power check, so ignored requests are counted as well.
    if (auto* device = world_->find(simulated->identifier())) ++device->counters.connect_requests;
    if (state() != CentralManagerState::powered_on) return;
    switch (simulated->state()) {
        case PeripheralState::connecting:
            return;
        case PeripheralState::disconnecting:
            // The connection starts again once the pending disconnection completes.
            simulated->reconnect_pending = true;
            return;
        case PeripheralState::connected:
            // Asked again while connected: the connection is confirmed again.
            answer_later([this, simulated, generation = simulated->generation()] {
                // Skipped if the peripheral changed state between the request and the answer.
                if (simulated->generation() != generation) return;
                deliver([&](CentralManagerDelegate& d) { d.centralManager_didConnectPeripheral(*this, simulated); });
            });
            return;
        case PeripheralState::disconnected:
            start_connecting(simulated);
            return;
    }
}

void SimulatedCentralManager::start_connecting(const std::shared_ptr<SimulatedPeripheral>& peripheral) {
    // The state changes at once; the attempt itself comes after the answer delay.
    peripheral->change_state(PeripheralState::connecting);
    answer_later(
        [this, peripheral, generation = peripheral->generation()] { attempt_connection(peripheral, generation); });
}

void SimulatedCentralManager::attempt_connection(const std::shared_ptr<SimulatedPeripheral>& peripheral,
                                                 std::uint64_t generation) {
    // A mismatch means the request was cancelled or the link changed meanwhile.
    if (peripheral->generation() != generation) return;
    auto* device = world_->find(peripheral->identifier());
    if (!device || !device->in_range) {
        // Connection requests do not time out; they wait for the device.
        waiting_for_range_.insert(peripheral->identifier());
        return;
    }
    // A device scripted with an error fails the attempt with connection_failed and its text, and
    // the peripheral is disconnected again.
    if (device->connect_error) {
        auto error =
            std::make_shared<const BluetoothError>(BluetoothError::Code::connection_failed, *device->connect_error);
        peripheral->change_state(PeripheralState::disconnected);
        deliver([&](CentralManagerDelegate& d) {
            d.centralManager_didFailToConnectPeripheral_error(*this, peripheral, error);
        });
        return;
    }
    // Only successful connections are counted.
    ++device->counters.connections;
    peripheral->change_state(PeripheralState::connected);
    deliver([&](CentralManagerDelegate& d) { d.centralManager_didConnectPeripheral(*this, peripheral); });
}

void SimulatedCentralManager::cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral) {
    auto simulated = own(peripheral);
    // Counted even for a peripheral that is already disconnected.
    if (auto* device = world_->find(simulated->identifier())) ++device->counters.cancel_requests;
    switch (simulated->state()) {
        case PeripheralState::disconnected:
            return;
        case PeripheralState::disconnecting:
            // A cancel after a connect during disconnection withdraws that connect.
            simulated->reconnect_pending = false;
            return;
        case PeripheralState::connecting:
        case PeripheralState::connected:
            break;
    }
    // A request parked until the device comes into range is dropped too.
    waiting_for_range_.erase(simulated->identifier());
    simulated->change_state(PeripheralState::disconnecting);
    answer_later([this, simulated, generation = simulated->generation()] {
        if (simulated->generation() != generation) return;
        simulated->change_state(PeripheralState::disconnected);
        // Read before the delegate runs; the reconnect check after it sees what the delegate did
        // to the peripheral or the power.
        const bool again = std::exchange(simulated->reconnect_pending, false);
        deliver([&](CentralManagerDelegate& d) {
            d.centralManager_didDisconnectPeripheral_error(*this, simulated, nullptr);
        });
        if (again && simulated->state() == PeripheralState::disconnected && state() == CentralManagerState::powered_on)
            start_connecting(simulated);
    });
}

void SimulatedCentralManager::announce_state() {
    // The first report, still to come, is the announcement.
    if (!initial_state_reported_) return;
    // The power change count is captured so a change reported before this runs cancels the
    // announcement.
    answer_later([this, changes = power_changes_] {
        if (power_changes_ != changes || state() == CentralManagerState::unknown) return;
        deliver([&](CentralManagerDelegate& d) { d.centralManagerDidUpdateState(*this); });
    });
}

void SimulatedCentralManager::power_changed(CentralManagerState state) {
    // Marks the first report as done so the delayed one from create is dropped.
    initial_state_reported_ = true;
    ++power_changes_;
    set_state(state);
    if (state != CentralManagerState::powered_on) {
        scanning_ = false;
        seen_in_scan_.clear();
        waiting_for_range_.clear();
        // The controller is gone: every link and request ends without a word.
        for (auto& [id, peripheral] : peripherals_) {
            peripheral->reconnect_pending = false;
            if (peripheral->state() != PeripheralState::disconnected)
                peripheral->change_state(PeripheralState::disconnected);
        }
    }
    // The delegate hears the new state after all links are cleared.
    deliver([&](CentralManagerDelegate& d) { d.centralManagerDidUpdateState(*this); });
}

void SimulatedCentralManager::advertisement(const SimulatedDevice& device, int rssi) {
    if (!scanning_ || state() != CentralManagerState::powered_on) return;
    if (scan_services_) {
        const auto& advertised = device.advertised_services;
        // A peripheral matches if it advertises any requested service; an empty list matches
        // nothing, while nullopt matches every device.
        const bool match = std::any_of(scan_services_->begin(), scan_services_->end(), [&](const BluetoothUUID& u) {
            return std::find(advertised.begin(), advertised.end(), u) != advertised.end();
        });
        if (!match) return;
    }
    // Without duplicates, insert returns false for an identifier already heard in this scan, and
    // the report is dropped.
    if (!scan_options_.allow_duplicates && !seen_in_scan_.insert(device.identifier).second) return;
    auto& peripheral = peripherals_[device.identifier];
    if (!peripheral)
        peripheral = std::make_shared<SimulatedPeripheral>(weak_from_this(), device.identifier, device.name);
    // Held for the call: the delegate may drop every other reference.
    auto heard = peripheral;
    // Assigned in place, so repeated reports reuse the storage.
    auto& data = heard->last_advertisement;
    data.local_name = device.name;
    data.service_uuids = device.advertised_services;
    deliver([&](CentralManagerDelegate& d) {
        d.centralManager_didDiscoverPeripheral_advertisementData_RSSI(*this, heard, data, rssi);
    });
}

void SimulatedCentralManager::value_changed(const BluetoothUUID& identifier, const BluetoothUUID& characteristic) {
    auto peripheral = this->peripheral(identifier);
    auto* device = world_->find(identifier);
    // Only peripherals this manager has handed out, for devices still in the world, can be
    // notified.
    if (!peripheral || !device) return;
    const auto* gatt = device->find_characteristic(characteristic);
    if (!gatt) return;
    // Each characteristic take_notification returns for this value gets its own callback through
    // the peripheral's delegate.
    for (auto& notified : peripheral->take_notification(characteristic, gatt->value))
        peripheral->deliver([&](PeripheralDelegate& d) {
            d.peripheral_didUpdateValueForCharacteristic_error(peripheral, notified, nullptr);
        });
}

void SimulatedCentralManager::link_lost(const BluetoothUUID& identifier, const BluetoothErrorPtr& error) {
    auto peripheral = this->peripheral(identifier);
    // Only a connected peripheral is dropped; a connecting one keeps its request.
    if (!peripheral || peripheral->state() != PeripheralState::connected) return;
    peripheral->change_state(PeripheralState::disconnected);
    deliver(
        [&](CentralManagerDelegate& d) { d.centralManager_didDisconnectPeripheral_error(*this, peripheral, error); });
}

void SimulatedCentralManager::device_in_range(const BluetoothUUID& identifier) {
    // erase returns zero when no request waited for this identifier, and then nothing happens.
    if (!waiting_for_range_.erase(identifier)) return;
    auto peripheral = this->peripheral(identifier);
    // A fresh attempt carries the current generation, so it is dropped if the request is cancelled
    // before it runs.
    if (peripheral && peripheral->state() == PeripheralState::connecting)
        answer_later(
            [this, peripheral, generation = peripheral->generation()] { attempt_connection(peripheral, generation); });
}

}  // namespace platform
