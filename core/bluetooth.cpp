/*
 * Runs the process-wide BLE central as a singleton owned by a shared_ptr, which is its own central
 * and peripheral delegate. A newly seen peripheral gets a record and a connection. The connection
 * leads to discovery of the companion service, then its characteristics, whose reads fill the
 * record's name, unique identifier and charge. The identifier read also sweeps out duplicate
 * records. A peripheral lacking the service is cancelled and reconnected after a growing delay,
 * kept per identifier in no_service_cancels_; any other disconnection of a recorded peripheral
 * reconnects at once. Timers capture weak pointers and keep nothing alive.
 */
#include "core/bluetooth.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <utility>

#include "core/service_identifiers.h"
#include "platform/notifications/notification_center.h"
#include "platform/text/escaped_line.h"
#include "platform/text/utf8.h"

namespace {

// One line per diagnostic: control characters that reach a line from outside
// (a name that a nearby peripheral advertises, an error text) are written
// escaped, so they can neither split the line nor forge another one.
void log_line(const std::string& line) {
    std::cout << platform::escaped_line(line) << std::endl;
}

// The text of a value read as UTF-8; none for an absent value or for bytes
// that are not UTF-8.
std::optional<std::string> text_of(const std::optional<platform::BluetoothData>& value) {
    // An absent value gives none, which the name and unique-identifier branches below pass on as
    // is.
    if (!value) return std::nullopt;
    return platform::decode_utf8(*value);
}

// The leading decimal integer of a text: optional white space, an optional
// sign, then digits up to the first other character. No digits give 0; a
// number beyond the range of int is held at its limit.
int leading_integer(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // Only one sign is taken: "+-5" gives 0, since the second sign ends the digits.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping the running value at INT_MAX + 1 keeps the long long from overflowing, whatever
        // the number of digits. It also leaves exactly the magnitude of INT_MIN for a negative
        // number.
        magnitude = std::min<long long>(magnitude * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    // Worked through: "  -42%" gives -42, "99999999999" gives INT_MAX, "-99999999999" gives
    // INT_MIN and "abc" gives 0.
    const long long value = negative ? -magnitude : std::min<long long>(magnitude, INT_MAX);
    return static_cast<int>(value);
}

}  // namespace

std::shared_ptr<Bluetooth>& Bluetooth::_instance_slot() {
    // Lives until the process ends.
    static auto* instance = new std::shared_ptr<Bluetooth>();
    // _shared fills this slot on first use. The heap-held shared_ptr is never deleted, so no
    // destructor runs for it at exit.
    return *instance;
}

Bluetooth& Bluetooth::_shared() {
    auto& instance = _instance_slot();
    if (!instance) {
        // This uses plain new because the constructor is private and make_shared could not reach
        // it.
        instance.reset(new Bluetooth());
        // The central takes this object as its (weakly held) delegate, so it
        // is made once the instance is owned.
        instance->_setup_central();
    }
    return *instance;
}

Bluetooth::~Bluetooth() {
    _stop_battery_timer();
    for (auto& [identifier, cancels] : no_service_cancels_)
        if (cancels.reconnect_timer) TimerManager::cancel_timer(cancels.reconnect_timer);
}

// Each class-level call goes through _shared, so the first one creates the instance and its
// central manager.
Bluetooth::DeviceList Bluetooth::valid_devices() {
    return _shared()._valid_devices();
}

void Bluetooth::connect_device(const std::shared_ptr<IOSDevice>& device) {
    _shared()._connect_device(device);
}

void Bluetooth::clear_devices() {
    _shared()._clear_devices();
}

Bluetooth::DeviceList Bluetooth::duplicates() {
    return _shared().duplicates_;
}

Bluetooth::DeviceList Bluetooth::_valid_devices() const {
    DeviceList valid;
    for (const auto& device : records_.devices())
        if (device->name() && device->unique_id()) valid.push_back(device);
    return valid;
}

void Bluetooth::_connect_device(const std::shared_ptr<IOSDevice>& device) {
    if (!device) return;
    const auto& peripheral = device->peripheral();
    // A peripheral that is connecting or connected is left alone, and so is a record without a
    // peripheral.
    if (peripheral && peripheral->state() == platform::PeripheralState::disconnected) _connect(*central_, peripheral);
}

void Bluetooth::_connect(platform::CentralManager& central, const std::shared_ptr<platform::Peripheral>& peripheral) {
    auto device = _existing_device_from_peripheral(*peripheral);
    // Only an authorized record gets the first-connection option. A peripheral with no record,
    // such as one being discovered right now, gets plain options.
    if (device && device->authorized()) {
        central.connectPeripheral_options(
            peripheral, platform::OptionMap{{platform::Symbol(platform::CentralManager::kConnectOptionFirst), true}});
    } else {
        central.connectPeripheral_options(peripheral);
    }
}

void Bluetooth::_reconnect_after_cancel(const std::shared_ptr<platform::Peripheral>& peripheral) {
    // Called only after a disconnection flagged in peripheral_didDiscoverServices, which
    // incremented count first. So count is at least 1, and count - 1 cannot wrap.
    auto& cancels = no_service_cancels_[peripheral->identifier().UUIDString()];
    const std::size_t steps = std::size(kNoServiceReconnectDelays);
    // The delay index is min(count - 1, 7). The first cancel reconnects at once, the third waits 2
    // seconds, and the eighth and later wait 60.
    const double delay = kNoServiceReconnectDelays[std::min<std::size_t>(cancels.count - 1, steps - 1)];
    if (delay <= 0) {
        _connect(*central_, peripheral);
        return;
    }
    if (cancels.reconnect_timer) TimerManager::cancel_timer(cancels.reconnect_timer);
    std::weak_ptr<platform::Peripheral> weak = peripheral;
    cancels.reconnect_timer = TimerManager::add_timer(delay, [self = weak_from_this(), weak](TimerManager::Handle) {
        auto me = self.lock();
        auto held = weak.lock();
        if (!me || !held) return;
        // The handle is cleared because the timer has fired, so later code never cancels a spent
        // timer.
        me->no_service_cancels_[held->identifier().UUIDString()].reconnect_timer = nullptr;
        // Only a peripheral that still has a record, and is still apart.
        if (me->_existing_device_from_peripheral(*held) && held->state() == platform::PeripheralState::disconnected)
            me->_connect(*me->central_, held);
    });
}

void Bluetooth::_setup_central() {
    central_ = platform::CentralManager::create(weak_from_this());
}

void Bluetooth::_send_notification(const std::string& name, std::any object,
                                   std::map<std::string, platform::Value> user_info) {
    platform::NotificationCenter::default_center().post(name, std::move(object), std::move(user_info));
}

std::shared_ptr<IOSDevice> Bluetooth::_existing_device_from_peripheral(const platform::Peripheral& peripheral) const {
    // Records are keyed by the identifier's UUID string. The result is null when there is no
    // record, as after clear_devices.
    auto entry = records_.find(peripheral.identifier().UUIDString());
    return entry ? entry->device : nullptr;
}

void Bluetooth::_check_duplicate_devices(const std::shared_ptr<IOSDevice>& device) {
    duplicates_.clear();
    // The record whose identifier was just read stays, and every other record with the same
    // identifier goes. For example, a phone seen first as peripheral A and then as B loses A once
    // B's identifier is read. A record with no identifier has no duplicates.
    if (device->unique_id()) {
        for (const auto& other : records_.devices())
            if (other != device && other->unique_id() == device->unique_id()) duplicates_.push_back(other);
    }
    if (duplicates_.empty()) return;
    log_line("Removing duplicates");
    records_.remove_if([this](const std::shared_ptr<IOSDevice>& record) {
        return std::find(duplicates_.begin(), duplicates_.end(), record) != duplicates_.end();
    });
    // The kept record is the notification's object; observers find the removed records through
    // duplicates().
    _send_notification(DidDeleteDuplicatesNotification, device);
}

void Bluetooth::_clear_devices() {
    // Only the records go; connections, cancel counts and pending reconnect timers stay.
    // Disconnections of the forgotten peripherals are then ignored, and the next advertisement
    // makes a fresh record.
    records_.clear();
}

void Bluetooth::_run_battery_timer() {
    // Restarting replaces a running timer, so a second powered-on state never leaves two refreshes
    // running.
    if (battery_timer_) _stop_battery_timer();
    battery_timer_ = TimerManager::add_periodic(5, [weak = weak_from_this()](TimerManager::Handle) {
        if (auto self = weak.lock()) self->_refresh_batteries();
    });
}

void Bluetooth::_stop_battery_timer() {
    if (!battery_timer_) return;
    TimerManager::cancel_timer(battery_timer_);
    battery_timer_ = nullptr;
}

void Bluetooth::_refresh_batteries() {
    for (const auto& device : _valid_devices()) {
        const auto& peripheral = device->peripheral();
        const auto& battery = device->battery_char();
        // Only records that have a name and identifier and whose battery subscription succeeded
        // are refreshed. The value that is read arrives in
        // peripheral_didUpdateValueForCharacteristic_error.
        if (!device->subscribed() || !peripheral || !battery) continue;
        peripheral->setNotifyValue_forCharacteristic(true, battery);
        peripheral->readValueForCharacteristic(battery);
    }
}

void Bluetooth::centralManagerDidUpdateState(platform::CentralManager& central) {
    // Any other state changes nothing here, so the battery timer stays as it is.
    switch (central.state()) {
        case platform::CentralManagerState::unsupported:
            _send_notification(DidDetectBluetoothUnsupported);
            _stop_battery_timer();
            break;
        case platform::CentralManagerState::powered_on:
            // There is no service filter, and duplicates are allowed so that each advertisement is
            // reported again; these repeats feed the RSSI updates below.
            central.scanForPeripheralsWithServices_options(std::nullopt,
                                                           platform::ScanOptions{.allow_duplicates = true});
            _run_battery_timer();
            _send_notification(DidStartScanningNotification);
            break;
        case platform::CentralManagerState::powered_off:
            _send_notification(DidDetectBluetoothPoweredOff);
            _stop_battery_timer();
            break;
        default:
            break;
    }
}

void Bluetooth::centralManager_didDiscoverPeripheral_advertisementData_RSSI(
    platform::CentralManager& central, const std::shared_ptr<platform::Peripheral>& peripheral,
    const platform::AdvertisementData&, int rssi) {
    // The entry is held while observers run: one of them may clear the list.
    if (auto entry = records_.find(*peripheral)) {
        // A known peripheral only gets its RSSI updated and its record's own notification posted.
        // It is not connected again from here.
        entry->device->set_rssi(rssi);
        platform::NotificationCenter::default_center().post(entry->rssi_notification);
        return;
    }
    auto device = std::make_shared<IOSDevice>();
    device->set_rssi(rssi);
    device->set_identifier(peripheral->identifier().UUIDString());
    device->set_peripheral(peripheral);
    // The connection is requested before the record is added, so _connect finds no record and uses
    // plain options.
    _connect(central, peripheral);
    log_line("New device " + *device->identifier());
    records_.add(device);
    _send_notification(DidFindDeviceNotification, device);
}

void Bluetooth::centralManager_didConnectPeripheral(platform::CentralManager&,
                                                    const std::shared_ptr<platform::Peripheral>& peripheral) {
    log_line("connected to peripheral " + peripheral->description());
    // Only the companion service is looked for; its absence is handled in
    // peripheral_didDiscoverServices.
    peripheral->set_delegate(weak_from_this());
    peripheral->discoverServices(std::vector{platform::BluetoothUUID::UUIDWithString(SERVICE_UUID)});
}

void Bluetooth::centralManager_didFailToConnectPeripheral_error(platform::CentralManager&,
                                                                const std::shared_ptr<platform::Peripheral>& peripheral,
                                                                const platform::BluetoothErrorPtr&) {
    log_line("Failed to connect to: " + peripheral->description());
}

void Bluetooth::centralManager_didDisconnectPeripheral_error(platform::CentralManager& central,
                                                             const std::shared_ptr<platform::Peripheral>& peripheral,
                                                             const platform::BluetoothErrorPtr&) {
    // A peripheral without a record stays disconnected.
    if (!_existing_device_from_peripheral(*peripheral)) return;
    auto cancels = no_service_cancels_.find(peripheral->identifier().UUIDString());
    // exchange reads the flag and clears it, so only the one disconnection that follows this
    // object's own cancel takes the delayed path. Every other disconnection reconnects at once
    // below.
    if (cancels != no_service_cancels_.end() && std::exchange(cancels->second.awaiting_disconnect, false)) {
        _reconnect_after_cancel(peripheral);
        return;
    }
    _connect(central, peripheral);
}

void Bluetooth::peripheral_didDiscoverServices(const std::shared_ptr<platform::Peripheral>& peripheral,
                                               const platform::BluetoothErrorPtr& error) {
    const auto& services = peripheral->services();
    const bool none = !services || services->empty();
    if (error || none) {
        if (error) log_line(error->localizedDescription());
        if (none) log_line("No Services");
        auto& cancels = no_service_cancels_[peripheral->identifier().UUIDString()];
        // The count grows with each consecutive failure and is reset only when the service is
        // found.
        ++cancels.count;
        cancels.awaiting_disconnect = true;
        // The cancel's disconnection comes back through
        // centralManager_didDisconnectPeripheral_error, which schedules the reconnect.
        central_->cancelPeripheralConnection(peripheral);
        return;
    }
    // The service is there now: the next cancel, if any, starts over.
    if (auto cancels = no_service_cancels_.find(peripheral->identifier().UUIDString());
        cancels != no_service_cancels_.end()) {
        if (cancels->second.reconnect_timer) TimerManager::cancel_timer(cancels->second.reconnect_timer);
        no_service_cancels_.erase(cancels);
    }
    log_line("Discovered services " + platform::Service::description(*services));
    // Only the first service's characteristics are discovered, all of them.
    peripheral->discoverCharacteristics_forService(std::nullopt, services->front());
}

void Bluetooth::peripheral_didDiscoverCharacteristicsForService_error(
    const std::shared_ptr<platform::Peripheral>& peripheral, const std::shared_ptr<platform::Service>& service,
    const platform::BluetoothErrorPtr& error) {
    const auto& characteristics = service->characteristics();
    const bool none = !characteristics || characteristics->empty();
    if (error || none) {
        if (error) log_line(error->localizedDescription());
        if (none) log_line("No Chars");
        return;
    }
    log_line("Got Chars " + platform::Characteristic::description(*characteristics));
    for (const auto& characteristic : platform::Service::CharacteristicList(*characteristics)) {
        // Every other characteristic is read once. The battery one is subscribed to, and its
        // values then arrive by notification and through the refresh timer.
        if (characteristic->UUID().UUIDString() != BATTERY_CHAR) {
            peripheral->readValueForCharacteristic(characteristic);
        } else {
            peripheral->setNotifyValue_forCharacteristic(true, characteristic);
        }
    }
}

void Bluetooth::peripheral_didUpdateValueForCharacteristic_error(
    const std::shared_ptr<platform::Peripheral>& peripheral,
    const std::shared_ptr<platform::Characteristic>& characteristic, const platform::BluetoothErrorPtr&) {
    log_line("Read Value");
    auto device = _existing_device_from_peripheral(*peripheral);
    // Values from a peripheral without a record are dropped.
    if (!device) return;
    const std::string& uuid = characteristic->UUID().UUIDString();
    const auto& value = characteristic->value();
    if (uuid == NAME_CHAR_UUID) {
        // An absent or non-UTF-8 value sets none and still posts the update.
        device->set_name(text_of(value));
        _send_notification(DidUpdateNameForDeviceNotification, device);
    } else if (uuid == ID_CHAR_UUID) {
        device->set_unique_id(text_of(value));
        _send_notification(DidUpdateUniqueIDForDeviceNotification, device);
        // The check runs after the notification, so observers see the new identifier before any
        // duplicate removal is posted.
        _check_duplicate_devices(device);
    } else if (uuid == BATTERY_CHAR) {
        if (!value) return;
        // Non-UTF-8 bytes read as "" and give a charge of 0; "87" gives 87.
        device->set_charge(leading_integer(text_of(value).value_or("")));
        _send_notification(DidUpdateChargeForDeviceNotification, device);
    }
}

void Bluetooth::peripheral_didUpdateNotificationStateForCharacteristic_error(
    const std::shared_ptr<platform::Peripheral>& peripheral,
    const std::shared_ptr<platform::Characteristic>& characteristic, const platform::BluetoothErrorPtr& error) {
    if (error) {
        // A failed subscription does not mark the record subscribed, so the refresh skips it.
        log_line("error while subscribing to batteryLevel " + error->description());
        return;
    }
    auto device = _existing_device_from_peripheral(*peripheral);
    if (!device) return;
    // Notification is turned on only for battery characteristics, so this stores the battery
    // characteristic for the refresh to use.
    device->set_subscribed(true);
    device->set_battery_char(characteristic);
    log_line("subscribed to:" + characteristic->UUID().UUIDString());
}
