/*
 * Connects the platform's peripheral calls to BlueZ's GATT objects, reading their layout from the
 * central's BluezObjectTree and sending ReadValue, StartNotify and StopNotify through the
 * central's call queue. Discovered services and characteristics live in known_, keyed by UUID,
 * with by_path_ pointing into it so that Value changes signalled for an object path find their
 * characteristic. Every asynchronous answer captures the generation of its moment and is dropped
 * once change_state() has moved it, and any state other than connected clears notifying, pending
 * reads and held changes. Results reach the delegate through deliver(), which hands it a shared
 * pointer to this peripheral.
 */
#include "platform/linux/bluetooth/bluez_peripheral.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/linux/bluetooth/bluez_central_manager.h"

namespace platform {
namespace {

bool wanted(const std::optional<Peripheral::UUIDList>& filter, const BluetoothUUID& uuid) {
    // No filter means every UUID is wanted; an empty list matches none.
    return !filter || std::find(filter->begin(), filter->end(), uuid) != filter->end();
}

std::optional<BluetoothUUID> uuid_of(const BluezObjectTree& tree, const QString& path, const QString& interface) {
    try {
        // A missing or malformed UUID property makes the object skipped rather than failing the
        // whole discovery.
        return BluetoothUUID::UUIDWithString(tree.property(path, interface, "UUID").toString().toStdString());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

bool is_error(const QDBusMessage& reply) {
    return reply.type() != QDBusMessage::ReplyMessage;
}

const QString kErrorInProgress = QStringLiteral("org.bluez.Error.InProgress");

}  // namespace

BluezPeripheral::BluezPeripheral(std::weak_ptr<BluezCentralManager> central, QString path, BluetoothUUID identifier,
                                 std::optional<std::string> name)
    : Peripheral(std::move(identifier), std::move(name)), central_(std::move(central)), path_(std::move(path)) {}

template <class Callback>
void BluezPeripheral::deliver(Callback&& callback) {
    auto self = shared_from_this();
    call_delegate(
        delegate(), [&](PeripheralDelegate& d) { callback(d, self); }, "bluetooth peripheral delegate");
}

void BluezPeripheral::change_state(PeripheralState state) {
    set_state(state);
    // Moved on every state change, connected included, so calls and deferred work captured under
    // the old link are dropped when their answers come.
    ++generation_;
    if (state == PeripheralState::connected) return;
    // A link that is gone takes its subscriptions and its requests with it.
    pending_discovery_.reset();
    for (auto& [uuid, service] : known_)
        for (auto& [id, characteristic] : service.characteristics) {
            // Every known characteristic stops notifying, so notified() drops any Value change
            // that arrives before a new StartNotify succeeds.
            characteristic.object->set_notifying(false);
            characteristic.reads_pending = 0;
            characteristic.held_change.reset();
        }
}

void BluezPeripheral::when_connected(std::function<void(BluezCentralManager& central)> work) {
    auto central = central_.lock();
    if (!central || state() != PeripheralState::connected) return;
    central->later([weak = weak_from_this(), generation = generation_, work = std::move(work)] {
        auto self = weak.lock();
        // Checked again when the work runs: the peripheral may be gone, or the link may have
        // dropped or been remade in between.
        if (!self || self->generation_ != generation || self->state() != PeripheralState::connected) return;
        if (auto central = self->central_.lock()) work(*central);
    });
}

BluezPeripheral::KnownService& BluezPeripheral::owner_of(const std::shared_ptr<Service>& service) {
    for (auto& [uuid, known] : known_)
        if (known.object == service) return known;
    throw std::invalid_argument("the service does not belong to this peripheral");
}

BluezPeripheral::KnownCharacteristic& BluezPeripheral::owner_of(const std::shared_ptr<Characteristic>& characteristic) {
    for (auto& [uuid, service] : known_)
        for (auto& [id, known] : service.characteristics)
            if (known.object == characteristic) return known;
    throw std::invalid_argument("the characteristic does not belong to this peripheral");
}

void BluezPeripheral::discoverServices(std::optional<UUIDList> uuids) {
    auto central = central_.lock();
    if (!central || state() != PeripheralState::connected) return;
    // The outer optional marks a discovery as waiting; the inner one is the filter, nullopt
    // meaning all services.
    pending_discovery_ = std::move(uuids);
    // Until BlueZ has resolved them, the GATT objects under the device are
    // not all there: services_resolved() answers then.
    when_connected([this](BluezCentralManager& central) {
        // When the services are not resolved yet the discovery stays pending, and the central's
        // later call to services_resolved() answers it.
        if (central.tree().property(path_, bluez::kDevice, "ServicesResolved").toBool()) answer_services();
    });
}

void BluezPeripheral::services_resolved() {
    if (pending_discovery_) answer_services();
}

void BluezPeripheral::answer_services() {
    auto central = central_.lock();
    if (!central || !pending_discovery_) return;
    const auto filter = std::move(*pending_discovery_);
    // Cleared before the delegate is called, so a discoverServices() made from inside the delegate
    // starts a new wait instead of being swallowed.
    pending_discovery_.reset();
    const auto& tree = central->tree();
    ServiceList found;
    for (const auto& path : tree.paths_with(bluez::kGattService, "Device", path_)) {
        auto uuid = uuid_of(tree, path, bluez::kGattService);
        if (!uuid || !wanted(filter, *uuid)) continue;
        // Entries are keyed by UUID, so two service objects with one UUID share a Service; the
        // path of the later in sorted order is kept, and the check below lists the Service once.
        auto& known = known_[*uuid];
        if (!known.object) known.object = std::make_shared<Service>(*uuid);
        known.path = path;
        if (std::find(found.begin(), found.end(), known.object) == found.end()) found.push_back(known.object);
    }
    set_services(std::move(found));
    deliver([](PeripheralDelegate& d, const std::shared_ptr<BluezPeripheral>& self) {
        d.peripheral_didDiscoverServices(self, nullptr);
    });
}

void BluezPeripheral::discoverCharacteristics_forService(std::optional<UUIDList> uuids,
                                                         const std::shared_ptr<Service>& service) {
    // Called only for its throw: a service not from this peripheral fails at once, not later
    // inside the deferred work.
    owner_of(service);
    when_connected([this, uuids = std::move(uuids), service](BluezCentralManager& central) {
        auto& known = owner_of(service);
        const auto& tree = central.tree();
        Service::CharacteristicList found;
        for (const auto& path : tree.paths_with(bluez::kGattCharacteristic, "Service", known.path)) {
            auto uuid = uuid_of(tree, path, bluez::kGattCharacteristic);
            if (!uuid || !wanted(uuids, *uuid)) continue;
            auto& characteristic = known.characteristics[*uuid];
            if (!characteristic.object) characteristic.object = std::make_shared<Characteristic>(*uuid);
            if (characteristic.path != path) {
                by_path_.remove(characteristic.path);
                characteristic.path = path;
                // by_path_ holds addresses of std::map entries, which stay put while other entries
                // are added, and is kept pointing at each characteristic under its current path
                // only.
                by_path_.insert(path, &characteristic);
            }
            found.push_back(characteristic.object);
        }
        service->set_characteristics(std::move(found));
        deliver([&](PeripheralDelegate& d, const std::shared_ptr<BluezPeripheral>& self) {
            d.peripheral_didDiscoverCharacteristicsForService_error(self, service, nullptr);
        });
    });
}

void BluezPeripheral::readValueForCharacteristic(const std::shared_ptr<Characteristic>& characteristic) {
    auto& known = owner_of(characteristic);
    auto central = central_.lock();
    if (!central || state() != PeripheralState::connected) return;
    // While this count is above zero, value_changed() holds changes back instead of delivering
    // them.
    ++known.reads_pending;
    std::weak_ptr<BluezPeripheral> weak = weak_from_this();
    const auto generation = generation_;
    central->call(
        known.path, bluez::kGattCharacteristic, "ReadValue", {QVariantMap()}, BluezCallQueue::Priority::gatt,
        [weak, generation] {
            auto self = weak.lock();
            // Tells the queue whether the call is still wanted before it is sent: only while the
            // peripheral lives and the link is the one of the request.
            return self && self->generation_ == generation;
        },
        [weak, generation, characteristic](const QDBusMessage& reply) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            auto& known = self->owner_of(characteristic);
            --known.reads_pending;
            // The change signalled last before the reply of a read that
            // succeeded is the read's own; before a failed one, a notification.
            auto held = std::exchange(known.held_change, std::nullopt);
            BluetoothErrorPtr error;
            if (is_error(reply)) {
                bluez::log_line("ReadValue " + known.path.toStdString() + " failed: " + bluez::error_text(reply));
                error = bluez::make_error(BluetoothError::Code::unknown, reply);
                if (held) {
                    self->notified(known, *held);
                    // The delegate may have changed the link while handling the notification; then
                    // the read's own answer belongs to a dead link and is not delivered.
                    if (self->generation_ != generation) return;
                }
            } else {
                // The first reply argument carries the bytes; a reply without one yields an empty
                // value.
                const auto bytes = reply.arguments().value(0).toByteArray();
                characteristic->set_value(BluetoothData(bytes.begin(), bytes.end()));
            }
            self->deliver([&](PeripheralDelegate& d, const std::shared_ptr<BluezPeripheral>& me) {
                d.peripheral_didUpdateValueForCharacteristic_error(me, characteristic, error);
            });
        });
}

void BluezPeripheral::setNotifyValue_forCharacteristic(bool enabled,
                                                       const std::shared_ptr<Characteristic>& characteristic) {
    auto& known = owner_of(characteristic);
    auto central = central_.lock();
    if (!central || state() != PeripheralState::connected) return;
    auto answer = [characteristic](const std::shared_ptr<BluezPeripheral>& self, const BluetoothErrorPtr& error) {
        self->deliver([&](PeripheralDelegate& d, const std::shared_ptr<BluezPeripheral>& me) {
            d.peripheral_didUpdateNotificationStateForCharacteristic_error(me, characteristic, error);
        });
    };
    // Already in the asked state: the answer still comes later through when_connected(), not from
    // inside this call, as it would for a real request.
    if (characteristic->isNotifying() == enabled) {
        // BlueZ refuses a second StartNotify of one client; the state asked for is there.
        when_connected([this, answer](BluezCentralManager&) { answer(shared_from_this(), nullptr); });
        return;
    }
    std::weak_ptr<BluezPeripheral> weak = weak_from_this();
    const auto generation = generation_;
    central->call(
        known.path, bluez::kGattCharacteristic, enabled ? "StartNotify" : "StopNotify", {},
        BluezCallQueue::Priority::gatt,
        [weak, generation] {
            auto self = weak.lock();
            return self && self->generation_ == generation;
        },
        [weak, generation, characteristic, enabled, answer](const QDBusMessage& reply) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            BluetoothErrorPtr error;
            // BlueZ keeps a client's notify session across links and
            // registers it again on reconnection; while it does, a
            // StartNotify of the same client is answered InProgress.
            if (enabled && reply.errorName() == kErrorInProgress) {
                characteristic->set_notifying(true);
            } else if (is_error(reply)) {
                bluez::log_line(std::string(enabled ? "StartNotify " : "StopNotify ") +
                                self->owner_of(characteristic).path.toStdString() +
                                " failed: " + bluez::error_text(reply));
                error = bluez::make_error(BluetoothError::Code::unknown, reply);
            } else {
                characteristic->set_notifying(enabled);
            }
            // The delegate hears back on every reply of the current link, with an error only for a
            // failure other than a StartNotify answered InProgress.
            answer(self, error);
        });
}

void BluezPeripheral::value_changed(const QString& characteristic_path, const BluetoothData& value) {
    if (state() != PeripheralState::connected) return;
    auto* known = by_path_.value(characteristic_path);
    if (!known) return;
    // Example: a read is pending, change A arrives and is held; change B arrives, so A was a
    // notification and is delivered while B is held; a successful reply then drops B as the read's
    // own.
    if (known->reads_pending > 0) {
        // Whether this is the read's own value tells only the next change or
        // the reply: BlueZ signals a read's value just before replying.
        if (auto earlier = std::exchange(known->held_change, value)) notified(*known, *earlier);
        return;
    }
    // With no read pending, any change is a notification.
    notified(*known, value);
}

void BluezPeripheral::notified(KnownCharacteristic& known, const BluetoothData& value) {
    // BlueZ signals every notification, the same value again included.
    if (!known.object->isNotifying()) return;
    known.object->set_value(value);
    auto characteristic = known.object;
    deliver([&](PeripheralDelegate& d, const std::shared_ptr<BluezPeripheral>& self) {
        d.peripheral_didUpdateValueForCharacteristic_error(self, characteristic, nullptr);
    });
}

}  // namespace platform
