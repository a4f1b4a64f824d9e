// The links of a BlueZ central manager: connecting, cancelling, and what
// BlueZ says about a device's link.
#include <stdexcept>

#include "platform/linux/bluetooth/bluez_central_manager.h"

namespace platform {
namespace {

const QString kErrorAlreadyConnected = QStringLiteral("org.bluez.Error.AlreadyConnected");

bool is_error(const QDBusMessage& reply) {
    return reply.type() != QDBusMessage::ReplyMessage;
}

}  // namespace

std::shared_ptr<BluezPeripheral> BluezCentralManager::own(const std::shared_ptr<Peripheral>& peripheral) const {
    auto mine = std::dynamic_pointer_cast<BluezPeripheral>(peripheral);
    if (!mine || mine->central().lock().get() != this)
        throw std::invalid_argument("the peripheral belongs to another central manager");
    return mine;
}

void BluezCentralManager::connectPeripheral_options(const std::shared_ptr<Peripheral>& peripheral,
                                                    std::optional<OptionMap>) {
    auto mine = own(peripheral);
    if (state() != CentralManagerState::powered_on) return;
    switch (mine->state()) {
        case PeripheralState::connecting:
            return;
        case PeripheralState::disconnecting:
            mine->reconnect_pending = true;
            return;
        case PeripheralState::connected: {
            // Asked again while connected: BlueZ confirms the link.
            std::weak_ptr<BluezCentralManager> weak = weak_from_this();
            call(mine->path(), bluez::kDevice, "Connect", {},
                 [weak, mine, generation = mine->generation()](const QDBusMessage& reply) {
                     if (auto self = weak.lock()) self->connect_answered(mine, generation, reply);
                 });
            return;
        }
        case PeripheralState::disconnected:
            start_connecting(mine);
            return;
    }
}

void BluezCentralManager::start_connecting(const std::shared_ptr<BluezPeripheral>& peripheral) {
    peripheral->change_state(PeripheralState::connecting);
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    call(peripheral->path(), bluez::kDevice, "Connect", {},
         [weak, peripheral, generation = peripheral->generation()](const QDBusMessage& reply) {
             if (auto self = weak.lock()) self->connect_answered(peripheral, generation, reply);
         });
}

void BluezCentralManager::connect_answered(const std::shared_ptr<BluezPeripheral>& peripheral, std::uint64_t generation,
                                           const QDBusMessage& reply) {
    if (peripheral->generation() != generation) return;  // cancelled or lost meanwhile
    auto self = shared_from_this();
    if (!is_error(reply) || reply.errorName() == kErrorAlreadyConnected) {
        if (peripheral->state() != PeripheralState::connected) peripheral->change_state(PeripheralState::connected);
        deliver([&](CentralManagerDelegate& d) { d.centralManager_didConnectPeripheral(*self, peripheral); });
        return;
    }
    bluez::log_line("Connect " + peripheral->path().toStdString() + " failed: " + bluez::error_text(reply));
    if (peripheral->state() == PeripheralState::connected) return;  // the link there is stays
    peripheral->change_state(PeripheralState::disconnected);
    // A controller switched off drops its requests without a word.
    if (state() != CentralManagerState::powered_on) return;
    auto error = bluez::make_error(BluetoothError::Code::connection_failed, reply);
    deliver([&](CentralManagerDelegate& d) {
        d.centralManager_didFailToConnectPeripheral_error(*self, peripheral, error);
    });
}

void BluezCentralManager::cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral) {
    auto mine = own(peripheral);
    switch (mine->state()) {
        case PeripheralState::disconnected:
            return;
        case PeripheralState::disconnecting:
            mine->reconnect_pending = false;
            return;
        case PeripheralState::connecting:
        case PeripheralState::connected:
            break;
    }
    mine->change_state(PeripheralState::disconnecting);
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    call(mine->path(), bluez::kDevice, "Disconnect", {},
         [weak, mine, generation = mine->generation()](const QDBusMessage& reply) {
             auto self = weak.lock();
             if (!self || mine->generation() != generation) return;
             BluetoothErrorPtr error;
             if (is_error(reply)) {
                 bluez::log_line("Disconnect " + mine->path().toStdString() + " failed: " + bluez::error_text(reply));
                 error = bluez::make_error(BluetoothError::Code::unknown, reply);
             }
             mine->change_state(PeripheralState::disconnected);
             const bool again = std::exchange(mine->reconnect_pending, false);
             self->deliver([&](CentralManagerDelegate& d) {
                 d.centralManager_didDisconnectPeripheral_error(*self, mine, error);
             });
             if (again && mine->state() == PeripheralState::disconnected &&
                 self->state() == CentralManagerState::powered_on)
                 self->start_connecting(mine);
         });
}

void BluezCentralManager::device_properties_changed(const QString& path, const QVariantMap& changed) {
    if (changed.contains("RSSI")) report_advertisement(path);
    auto it = peripherals_.find(path);
    if (it == peripherals_.end()) return;
    auto peripheral = it->second;
    // While connecting or disconnecting, the answer to that call tells.
    if (changed.contains("Connected") && !changed.value("Connected").toBool() &&
        peripheral->state() == PeripheralState::connected) {
        link_lost(peripheral, "BlueZ closed the link");
        return;
    }
    if (changed.value("ServicesResolved").toBool() && peripheral->state() == PeripheralState::connected)
        peripheral->services_resolved();
}

void BluezCentralManager::device_removed(const QString& path) {
    auto it = peripherals_.find(path);
    if (it == peripherals_.end()) return;
    auto peripheral = it->second;
    if (peripheral->state() == PeripheralState::connected) {
        link_lost(peripheral, "BlueZ removed the device");
    } else if (peripheral->state() == PeripheralState::connecting) {
        bluez::log_line("BlueZ removed the device " + path.toStdString() + " while connecting");
        peripheral->change_state(PeripheralState::disconnected);
        auto error =
            std::make_shared<const BluetoothError>(BluetoothError::Code::connection_failed, "BlueZ removed the device");
        auto self = shared_from_this();
        deliver([&](CentralManagerDelegate& d) {
            d.centralManager_didFailToConnectPeripheral_error(*self, peripheral, error);
        });
    }
}

void BluezCentralManager::link_lost(const std::shared_ptr<BluezPeripheral>& peripheral, const std::string& why) {
    bluez::log_line(why + ": " + peripheral->path().toStdString());
    peripheral->change_state(PeripheralState::disconnected);
    auto error = std::make_shared<const BluetoothError>(BluetoothError::Code::peripheral_disconnected, why);
    auto self = shared_from_this();
    deliver(
        [&](CentralManagerDelegate& d) { d.centralManager_didDisconnectPeripheral_error(*self, peripheral, error); });
}

}  // namespace platform
