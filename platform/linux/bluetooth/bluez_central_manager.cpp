#include "platform/linux/bluetooth/bluez_central_manager.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <stdexcept>

#include "platform/text/bounded_text.h"

namespace platform {
namespace {

const QString kErrorInProgress = QStringLiteral("org.bluez.Error.InProgress");

bool is_error(const QDBusMessage& reply) {
    return reply.type() != QDBusMessage::ReplyMessage;
}

std::optional<BluetoothUUID> parse_uuid(const QString& text) {
    try {
        return BluetoothUUID::UUIDWithString(text.toStdString());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<BluezCentralManager> BluezCentralManager::create(QDBusConnection bus,
                                                                 std::weak_ptr<CentralManagerDelegate> delegate,
                                                                 std::shared_ptr<DispatchQueue> queue) {
    if (queue && !queue->is_main())
        throw std::invalid_argument("the BlueZ central manager delivers on the main queue only");
    auto central = std::make_shared<BluezCentralManager>(Private{}, std::move(bus), std::move(delegate));
    central->start();
    return central;
}

CentralManager::Factory BluezCentralManager::factory(QDBusConnection bus) {
    return [bus](std::weak_ptr<CentralManagerDelegate> delegate, std::shared_ptr<DispatchQueue> queue) {
        return std::shared_ptr<CentralManager>(create(bus, std::move(delegate), std::move(queue)));
    };
}

BluezCentralManager::BluezCentralManager(Private, QDBusConnection bus, std::weak_ptr<CentralManagerDelegate> delegate)
    : CentralManager(std::move(delegate)), receiver_(BluezBusReceiver::make(std::move(bus))) {}

BluezCentralManager::~BluezCentralManager() {
    // This program's discovery session ends with it; nobody waits for the answer.
    if (scanning_ && !adapter_path_.isEmpty())
        receiver_->bus().asyncCall(
            QDBusMessage::createMethodCall(bluez::kService, adapter_path_, bluez::kAdapter, "StopDiscovery"));
}

void BluezCentralManager::call(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments, BluezBusReceiver::Handler on_reply, int timeout_ms) {
    auto message = QDBusMessage::createMethodCall(bluez::kService, path, interface, method);
    message.setArguments(arguments);
    receiver_->call(message, std::move(on_reply), timeout_ms);
}

void BluezCentralManager::start() {
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    if (!receiver_->bus().isConnected()) {
        // No system bus (a container, a minimal session): no BlueZ to reach,
        // so the central says so once and the program runs on without it.
        bluez::log_line("not connected to the system bus: " +
                        bounded_text(receiver_->bus().lastError().message().toStdString(), kServiceTextLimit));
        receiver_->later([weak] {
            if (auto self = weak.lock()) {
                self->ready_ = true;
                self->update_state();
            }
        });
        return;
    }
    auto handler = [weak](void (BluezCentralManager::*member)(const QDBusMessage&)) {
        return [weak, member](const QDBusMessage& message) {
            // Held for the call: a delegate may drop its manager.
            if (auto self = weak.lock()) ((*self).*member)(message);
        };
    };
    const bool followed = receiver_->follow(bluez::kObjectManager, "InterfacesAdded",
                                            handler(&BluezCentralManager::on_interfaces_added)) &&
                          receiver_->follow(bluez::kObjectManager, "InterfacesRemoved",
                                            handler(&BluezCentralManager::on_interfaces_removed)) &&
                          receiver_->follow(bluez::kProperties, "PropertiesChanged",
                                            handler(&BluezCentralManager::on_properties_changed));
    if (!followed)
        bluez::log_line("cannot follow BlueZ's signals: " +
                        bounded_text(receiver_->bus().lastError().message().toStdString(), kServiceTextLimit));
    call("/", bluez::kObjectManager, "GetManagedObjects", {}, handler(&BluezCentralManager::on_managed_objects));
}

void BluezCentralManager::on_managed_objects(const QDBusMessage& reply) {
    ready_ = true;
    if (is_error(reply)) {
        bluez::log_line("GetManagedObjects failed: " + bluez::error_text(reply));
        tree_.clear();
    } else {
        tree_.reset(qdbus_cast<bluez::ManagedObjects>(reply.arguments().value(0)));
    }
    update_state();
}

void BluezCentralManager::on_interfaces_added(const QDBusMessage& message) {
    if (!ready_) return;  // GetManagedObjects's answer will hold it
    const auto arguments = message.arguments();
    const QString path = arguments.value(0).value<QDBusObjectPath>().path();
    const auto interfaces = qdbus_cast<bluez::Interfaces>(arguments.value(1));
    tree_.add(path, interfaces);
    if (interfaces.contains(bluez::kAdapter)) update_state();
    if (interfaces.contains(bluez::kDevice)) report_advertisement(path);
}

void BluezCentralManager::on_interfaces_removed(const QDBusMessage& message) {
    if (!ready_) return;
    const auto arguments = message.arguments();
    const QString path = arguments.value(0).value<QDBusObjectPath>().path();
    const QStringList interfaces = arguments.value(1).toStringList();
    const bool device_gone = interfaces.contains(bluez::kDevice) && tree_.has(path, bluez::kDevice);
    tree_.remove(path, interfaces);
    if (interfaces.contains(bluez::kAdapter)) update_state();
    if (device_gone) device_removed(path);
}

void BluezCentralManager::on_properties_changed(const QDBusMessage& message) {
    if (!ready_) return;
    const auto arguments = message.arguments();
    const QString path = message.path();
    const QString interface = arguments.value(0).toString();
    const auto changed = qdbus_cast<QVariantMap>(arguments.value(1));
    tree_.change(path, interface, changed, arguments.value(2).toStringList());
    if (interface == bluez::kAdapter && path == adapter_path_) {
        update_state();
    } else if (interface == bluez::kDevice) {
        device_properties_changed(path, changed);
    } else if (interface == bluez::kGattCharacteristic && changed.contains("Value")) {
        const auto value = changed.value("Value").toByteArray();
        for (auto& [device_path, peripheral] : peripherals_) {
            if (!path.startsWith(device_path + "/")) continue;
            auto held = peripheral;
            held->value_changed(path, BluetoothData(value.begin(), value.end()));
            break;
        }
    }
}

void BluezCentralManager::update_state() {
    const auto adapters = tree_.paths_with(bluez::kAdapter);
    const QString adapter = adapters.empty() ? QString() : adapters.front();
    if (adapter != adapter_path_) {
        // Links and the discovery session belonged to the adapter that went.
        for (auto& [path, peripheral] : peripherals_)
            if (peripheral->state() != PeripheralState::disconnected)
                peripheral->change_state(PeripheralState::disconnected);
        adapter_path_ = adapter;
        scanning_ = false;
    }
    CentralManagerState next = CentralManagerState::unsupported;
    if (!ready_) {
        next = CentralManagerState::unknown;
    } else if (!adapter_path_.isEmpty()) {
        next = tree_.property(adapter_path_, bluez::kAdapter, "Powered").toBool() ? CentralManagerState::powered_on
                                                                                  : CentralManagerState::powered_off;
    }
    if (next == state()) return;
    set_state(next);
    if (next != CentralManagerState::powered_on) {
        scanning_ = false;
        // The controller is gone: every link and request ends without a word.
        for (auto& [path, peripheral] : peripherals_) {
            peripheral->reconnect_pending = false;
            if (peripheral->state() != PeripheralState::disconnected)
                peripheral->change_state(PeripheralState::disconnected);
        }
    }
    auto self = shared_from_this();
    deliver([&](CentralManagerDelegate& d) { d.centralManagerDidUpdateState(*self); });
}

bool BluezCentralManager::on_adapter(const QString& device_path) const {
    return !adapter_path_.isEmpty() && device_path.startsWith(adapter_path_ + "/");
}

std::shared_ptr<BluezPeripheral> BluezCentralManager::peripheral_at(const QString& device_path) {
    auto& peripheral = peripherals_[device_path];
    if (peripheral) return peripheral;
    QString adapter_address = tree_.property(adapter_path_, bluez::kAdapter, "Address").toString();
    if (adapter_address.isEmpty()) adapter_address = adapter_path_;
    QString address = tree_.property(device_path, bluez::kDevice, "Address").toString();
    if (address.isEmpty()) address = device_path;
    // Alias is the user's label of the device and follows Name until set;
    // without a Name, BlueZ makes one up from the address.
    std::optional<std::string> name;
    if (tree_.property(device_path, bluez::kDevice, "Name").isValid())
        name = tree_.property(device_path, bluez::kDevice, "Alias").toString().toStdString();
    peripheral = std::make_shared<BluezPeripheral>(
        weak_from_this(), device_path, bluez::peripheral_identifier(adapter_address, address), std::move(name));
    return peripheral;
}

void BluezCentralManager::report_advertisement(const QString& device_path) {
    if (!scanning_ || state() != CentralManagerState::powered_on || !on_adapter(device_path)) return;
    const QVariant rssi = tree_.property(device_path, bluez::kDevice, "RSSI");
    if (!rssi.isValid()) return;  // known to BlueZ, but not heard in this scan
    AdvertisementData data;
    for (const auto& text : tree_.property(device_path, bluez::kDevice, "UUIDs").toStringList())
        if (auto uuid = parse_uuid(text)) data.service_uuids.push_back(*uuid);
    if (scan_services_) {
        bool wanted = false;
        for (const auto& uuid : data.service_uuids)
            wanted = wanted || std::find(scan_services_->begin(), scan_services_->end(), uuid) != scan_services_->end();
        if (!wanted) return;
    }
    const QVariant name = tree_.property(device_path, bluez::kDevice, "Name");
    if (name.isValid()) data.local_name = name.toString().toStdString();
    auto peripheral = peripheral_at(device_path);
    auto self = shared_from_this();
    deliver([&](CentralManagerDelegate& d) {
        d.centralManager_didDiscoverPeripheral_advertisementData_RSSI(*self, peripheral, data, rssi.toInt());
    });
}

void BluezCentralManager::scanForPeripheralsWithServices_options(std::optional<std::vector<BluetoothUUID>> services,
                                                                 ScanOptions options) {
    if (state() != CentralManagerState::powered_on) return;
    scanning_ = true;
    scan_services_ = std::move(services);
    scan_options_ = options;
    start_discovery();
}

void BluezCentralManager::start_discovery() {
    // Without DuplicateData BlueZ would announce each device's RSSI once per scan.
    QVariantMap filter{{"Transport", QStringLiteral("le")}, {"DuplicateData", scan_options_.allow_duplicates}};
    if (scan_services_) {
        QStringList uuids;
        for (const auto& uuid : *scan_services_) uuids << QString::fromStdString(uuid.UUIDString()).toLower();
        filter.insert("UUIDs", uuids);
    }
    const QString adapter = adapter_path_;
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    call(adapter, bluez::kAdapter, "SetDiscoveryFilter", {filter}, [weak, adapter](const QDBusMessage& reply) {
        auto self = weak.lock();
        if (!self || self->adapter_path_ != adapter || !self->scanning_) return;
        if (is_error(reply)) bluez::log_line("SetDiscoveryFilter failed: " + bluez::error_text(reply));
        self->call(adapter, bluez::kAdapter, "StartDiscovery", {}, [weak, adapter](const QDBusMessage& reply) {
            auto self = weak.lock();
            // A discovery this program already runs goes on with the new filter.
            if (!self || !is_error(reply) || reply.errorName() == kErrorInProgress) return;
            bluez::log_line("StartDiscovery failed: " + bluez::error_text(reply));
            if (self->adapter_path_ == adapter) self->scanning_ = false;
        });
    });
}

}  // namespace platform
