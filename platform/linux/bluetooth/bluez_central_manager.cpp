#include "platform/linux/bluetooth/bluez_central_manager.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <algorithm>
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

bool transient(CentralManagerState state) {
    return state == CentralManagerState::unknown || state == CentralManagerState::resetting;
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
    : CentralManager(std::move(delegate)), receiver_(BluezBusReceiver::make(std::move(bus))), calls_(*receiver_) {}

BluezCentralManager::~BluezCentralManager() {
    // Requests end with their central (the peripherals may live on in their records).
    for (auto& [path, peripheral] : peripherals_) peripheral->request.reset();
    // This program's discovery session ends with it; nobody waits for the answer.
    if (scanning_ && !adapter_path_.isEmpty())
        receiver_->bus().asyncCall(
            QDBusMessage::createMethodCall(bluez::kService, adapter_path_, bluez::kAdapter, "StopDiscovery"));
}

void BluezCentralManager::call(const QString& path, const QString& interface, const QString& method,
                               const QVariantList& arguments, BluezCallQueue::Priority priority,
                               std::function<bool()> wanted, BluezBusReceiver::Handler on_reply, int timeout_ms) {
    auto message = QDBusMessage::createMethodCall(bluez::kService, path, interface, method);
    message.setArguments(arguments);
    // An answer from a BlueZ that has left the bus since is not this one's.
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    auto still_wanted = [weak, generation = bluez_generation_, wanted = std::move(wanted)] {
        auto self = weak.lock();
        return self && self->bluez_generation_ == generation && (!wanted || wanted());
    };
    calls_.call(
        message, priority, still_wanted,
        [weak, generation = bluez_generation_, on_reply = std::move(on_reply)](const QDBusMessage& reply) {
            auto self = weak.lock();
            if (self && self->bluez_generation_ == generation) on_reply(reply);
        },
        timeout_ms);
}

void BluezCentralManager::start() {
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    bus_connected_ = receiver_->bus().isConnected();
    if (!bus_connected_) {
        // No system bus (a container, a minimal session): no BlueZ to reach,
        // so the central says so once and the program runs on without it.
        bluez::log_line("not connected to the system bus: " +
                        bounded_text(receiver_->bus().lastError().message().toStdString(), kServiceTextLimit));
        receiver_->later([weak] {
            if (auto self = weak.lock()) {
                self->bluez_given_up_ = true;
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
    // bluetoothd restarts (a crash, an upgrade) and takes its discovery
    // sessions and links with it: its name's owner tells.
    auto* watcher = new QDBusServiceWatcher(bluez::kService, receiver_->bus(), QDBusServiceWatcher::WatchForOwnerChange,
                                            receiver_.get());
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, receiver_.get(),
                     [weak](const QString&, const QString& old_owner, const QString& new_owner) {
                         auto self = weak.lock();
                         if (!self) return;
                         try {
                             self->on_owner_changed(old_owner, new_owner);
                         } catch (...) {
                             report_current_exception("BlueZ owner change");
                         }
                     });
    read_tree();
}

void BluezCentralManager::read_tree() {
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    const auto generation = bluez_generation_;
    call("/", bluez::kObjectManager, "GetManagedObjects", {}, BluezCallQueue::Priority::first, {},
         [weak, generation](const QDBusMessage& reply) {
             if (auto self = weak.lock()) self->on_managed_objects(generation, reply);
         });
}

void BluezCentralManager::on_managed_objects(std::uint64_t bluez_generation, const QDBusMessage& reply) {
    if (bluez_generation != bluez_generation_ || ready_) return;
    if (is_error(reply)) {
        bluez::log_line("GetManagedObjects failed: " + bluez::error_text(reply));
        if (bluez_grace_timer_.active()) return;
        if (!bluez_given_up_ && !grace_read_) {
            // Not there yet: a start that races bluetoothd. Its arrival is
            // watched; the grace period ends with one more call.
            grace_read_ = true;
            bluez_grace_timer_.start(kBluezGracePeriod, [this] { read_tree(); });
            return;
        }
        bluez_given_up_ = true;
        update_state();
        return;
    }
    ready_ = true;
    bluez_given_up_ = false;
    grace_read_ = false;
    bluez_grace_timer_.cancel();
    tree_.reset(qdbus_cast<bluez::ManagedObjects>(reply.arguments().value(0)));
    advertisers_.clear();
    update_state();
    // Devices this BlueZ has heard already: their requests may go out.
    for (const auto& peripheral : snapshot())
        if (peripheral->request && heard(peripheral->path())) {
            peripheral->request->heard = true;
            try_connect(peripheral);
        }
}

void BluezCentralManager::on_owner_changed(const QString& old_owner, const QString& new_owner) {
    if (!old_owner.isEmpty()) bluez_gone("BlueZ left the bus");
    if (new_owner.isEmpty()) return;
    // A new bluetoothd: its objects are read afresh.
    ++bluez_generation_;
    bluez_grace_timer_.cancel();
    grace_read_ = false;
    read_tree();
}

void BluezCentralManager::bluez_gone(const std::string& why) {
    bluez::log_line(why);
    ++bluez_generation_;
    ready_ = false;
    calls_.drop_waiting();
    tree_.clear();
    advertisers_.clear();
    adapter_grace_timer_.cancel();
    // Requests wait for the next BlueZ; attempts in flight went with this one.
    for (const auto& peripheral : snapshot())
        if (peripheral->request && peripheral->request->in_flight) void_attempt(peripheral);
    update_state();
    if (!ready_ && !bluez_grace_timer_.active() && !bluez_given_up_) {
        grace_read_ = true;
        bluez_grace_timer_.start(kBluezGracePeriod, [this] { read_tree(); });
    }
}

void BluezCentralManager::on_interfaces_added(const QDBusMessage& message) {
    if (!ready_) return;  // GetManagedObjects's answer will hold it
    const auto arguments = message.arguments();
    const QString path = arguments.value(0).value<QDBusObjectPath>().path();
    const auto interfaces = qdbus_cast<bluez::Interfaces>(arguments.value(1));
    tree_.add(path, interfaces);
    if (interfaces.contains(bluez::kAdapter)) update_state();
    if (interfaces.contains(bluez::kDevice)) {
        forget_advertisement(path);
        device_properties_changed(path, interfaces.value(bluez::kDevice));
    }
}

void BluezCentralManager::on_interfaces_removed(const QDBusMessage& message) {
    if (!ready_) return;
    const auto arguments = message.arguments();
    const QString path = arguments.value(0).value<QDBusObjectPath>().path();
    const QStringList interfaces = arguments.value(1).toStringList();
    const bool device_gone = interfaces.contains(bluez::kDevice) && tree_.has(path, bluez::kDevice);
    tree_.remove(path, interfaces);
    if (interfaces.contains(bluez::kDevice)) forget_advertisement(path);
    if (device_gone) device_removed(path);
    if (interfaces.contains(bluez::kAdapter)) update_state();
}

void BluezCentralManager::on_properties_changed(const QDBusMessage& message) {
    if (!ready_) return;
    const bluez::PropertiesChanged signal(message);
    const QString& interface = signal.interface;
    const QStringList& invalidated = signal.invalidated;
    const QString path = message.path();
    if (interface == bluez::kDevice && signal.is_only(bluez::kRssi) && invalidated.isEmpty()) {
        // An advertisement heard: the most frequent signal by far.
        rssi_changed(path, signal.only_value);
        return;
    }
    const auto changed = signal.changed();
    // Whatever else BlueZ changes of a device may take its RSSI out of the tree.
    if (interface == bluez::kDevice) forget_rssi(path);
    tree_.change(path, interface, changed, invalidated);
    if (interface == bluez::kAdapter && path == adapter_path_) {
        update_state();
    } else if (interface == bluez::kDevice) {
        const auto advertised = [&](const QString& name) {
            return changed.contains(name) || invalidated.contains(name);
        };
        if (advertised(bluez::kUuids) || advertised(bluez::kName)) forget_advertisement(path);
        device_properties_changed(path, changed);
    } else if (interface == bluez::kGattCharacteristic && changed.contains(bluez::kValue)) {
        // A characteristic's path is its device's, then its service, then itself.
        const auto service_at = path.lastIndexOf('/', path.lastIndexOf('/') - 1);
        if (service_at <= 0) return;
        auto it = peripherals_.find(path.left(service_at));
        if (it == peripherals_.end()) return;
        auto held = it->second;
        const auto value = changed.value(bluez::kValue).toByteArray();
        held->value_changed(path, BluetoothData(value.begin(), value.end()));
    }
}

void BluezCentralManager::update_state() {
    const auto adapters = ready_ ? tree_.paths_with(bluez::kAdapter) : std::vector<QString>{};
    const QString adapter = adapters.empty() ? QString() : adapters.front();
    if (adapter != adapter_path_) {
        adapter_path_ = adapter;
        scanning_ = false;
        // Links and the discovery session belonged to the adapter that went.
        for (const auto& peripheral : snapshot()) {
            if (peripheral->state() == PeripheralState::connected ||
                peripheral->state() == PeripheralState::disconnecting)
                link_lost(peripheral, "the adapter went away");
            else if (peripheral->request && peripheral->request->in_flight)
                void_attempt(peripheral);
        }
    }
    const bool powered = !adapter_path_.isEmpty() && tree_.property(adapter_path_, bluez::kAdapter, "Powered").toBool();
    if (powered) {
        adapter_given_up_ = false;
        adapter_grace_timer_.cancel();
    } else if (ready_ && !adapter_given_up_ && !adapter_grace_timer_.active()) {
        // BlueZ registers an adapter unpowered and powers it a moment later;
        // a USB adapter reset on resume comes back within seconds.
        adapter_grace_timer_.start(kAdapterGracePeriod, [this] {
            adapter_given_up_ = true;
            update_state();
        });
    }

    // What is not yet known, or passes by itself, stays as it was (a Mac's
    // resetting once it was powered on).
    const auto current = state();
    auto interim = current == CentralManagerState::powered_on ? CentralManagerState::resetting : current;
    CentralManagerState next = interim;
    if (!ready_) {
        if (bluez_given_up_) next = CentralManagerState::unsupported;
    } else if (powered) {
        next = CentralManagerState::powered_on;
    } else if (adapter_given_up_) {
        next = CentralManagerState::powered_off;
    }
    if (next == current) return;
    set_state(next);
    auto self = shared_from_this();
    if (next != CentralManagerState::powered_on) {
        leave_powered_on(next);
    } else {
        // Requests made meanwhile go out once their devices are heard.
        for (const auto& peripheral : snapshot())
            if (peripheral->request) try_connect(peripheral);
    }
    deliver([&](CentralManagerDelegate& d) { d.centralManagerDidUpdateState(*self); });
}

void BluezCentralManager::leave_powered_on(CentralManagerState next) {
    scanning_ = false;
    discovery_retry_timer_.cancel();
    if (transient(next)) {
        // The links went with the controller; requests wait for its return.
        for (const auto& peripheral : snapshot())
            if (peripheral->state() == PeripheralState::connected ||
                peripheral->state() == PeripheralState::disconnecting)
                link_lost(peripheral, "the controller is resetting");
        return;
    }
    // Switched off for good, or no BlueZ: every link and request ends without a word.
    for (auto& [path, peripheral] : peripherals_) {
        peripheral->reconnect_pending = false;
        peripheral->request.reset();
        if (peripheral->state() != PeripheralState::disconnected)
            peripheral->change_state(PeripheralState::disconnected);
    }
}

std::vector<std::shared_ptr<BluezPeripheral>> BluezCentralManager::snapshot() const {
    // A delegate told of one peripheral may make another appear.
    std::vector<std::shared_ptr<BluezPeripheral>> all;
    all.reserve(peripherals_.size());
    for (const auto& [path, peripheral] : peripherals_) all.push_back(peripheral);
    return all;
}

bool BluezCentralManager::on_adapter(const QString& device_path) const {
    // A path below the adapter's, compared in place.
    return !adapter_path_.isEmpty() && device_path.size() > adapter_path_.size() &&
           device_path.at(adapter_path_.size()) == QLatin1Char('/') && device_path.startsWith(adapter_path_);
}

bool BluezCentralManager::heard(const QString& device_path) const {
    return on_adapter(device_path) && tree_.property(device_path, bluez::kDevice, bluez::kRssi).isValid();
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

void BluezCentralManager::rssi_changed(const QString& device_path, const QVariant& rssi) {
    auto found = advertisers_.find(device_path);
    Advertiser* advertiser = found == advertisers_.end() ? nullptr : &found->second;
    if (!advertiser || !advertiser->properties || advertiser->tree_generation != tree_.generation()) {
        QVariantMap* properties = tree_.properties(device_path, bluez::kDevice);
        // A device BlueZ never announced: nothing is known of it.
        if (!properties && !advertiser) return;
        if (!advertiser) advertiser = &advertisers_[device_path];
        advertiser->properties = properties;
        advertiser->tree_generation = tree_.generation();
        advertiser->rssi = nullptr;
        if (!properties) return;
    }
    // Written in place while the map is this tree's alone (a copy shares it
    // until either is written), else put in, which finds the key anew.
    if (advertiser->rssi && advertiser->properties->isDetached()) {
        *advertiser->rssi = rssi;
    } else {
        advertiser->rssi = &advertiser->properties->insert(bluez::kRssi, rssi).value();
    }
    advertisement_heard(device_path, bluez::rssi_value(rssi), advertiser);
}

void BluezCentralManager::advertisement_heard(const QString& device_path, int rssi, Advertiser* advertiser) {
    if (!on_adapter(device_path)) return;
    if (!advertiser) advertiser = &advertisers_[device_path];
    if (!advertiser->peripheral) {
        auto it = peripherals_.find(device_path);
        if (it != peripherals_.end()) advertiser->peripheral = it->second;
    }
    if (advertiser->peripheral && advertiser->peripheral->request) {
        // Heard: a request waiting for the device may go out.
        auto held = advertiser->peripheral;
        held->request->heard = true;
        held->request->silence_timer.cancel();
        try_connect(held);
        // Looked up again: a delegate told of the attempt may have run an event
        // loop, and BlueZ's signals with it.
        advertiser = &advertisers_[device_path];
    }
    report_advertisement(device_path, rssi, *advertiser);
}

void BluezCentralManager::report_advertisement(const QString& device_path, int rssi, Advertiser& advertiser) {
    if (!scanning_ || state() != CentralManagerState::powered_on) return;
    if (!advertiser.data) advertiser.data = read_advertisement(device_path);
    if (scan_services_) {
        bool wanted = false;
        for (const auto& uuid : advertiser.data->service_uuids)
            wanted = wanted || std::find(scan_services_->begin(), scan_services_->end(), uuid) != scan_services_->end();
        if (!wanted) return;
    }
    if (!advertiser.peripheral) advertiser.peripheral = peripheral_at(device_path);
    // Held while the delegate runs, whatever it does to this manager.
    auto peripheral = advertiser.peripheral;
    auto data = advertiser.data;
    auto self = shared_from_this();
    deliver([&](CentralManagerDelegate& d) {
        d.centralManager_didDiscoverPeripheral_advertisementData_RSSI(*self, peripheral, *data, rssi);
    });
}

std::shared_ptr<const AdvertisementData> BluezCentralManager::read_advertisement(const QString& device_path) const {
    auto data = std::make_shared<AdvertisementData>();
    for (const auto& text : tree_.property(device_path, bluez::kDevice, bluez::kUuids).toStringList())
        if (auto uuid = parse_uuid(text)) data->service_uuids.push_back(*uuid);
    const QVariant name = tree_.property(device_path, bluez::kDevice, bluez::kName);
    if (name.isValid()) data->local_name = name.toString().toStdString();
    return data;
}

void BluezCentralManager::forget_advertisement(const QString& device_path) {
    auto it = advertisers_.find(device_path);
    if (it != advertisers_.end()) it->second.data.reset();
}

void BluezCentralManager::forget_rssi(const QString& device_path) {
    auto it = advertisers_.find(device_path);
    if (it != advertisers_.end()) it->second.rssi = nullptr;
}

void BluezCentralManager::scanForPeripheralsWithServices_options(std::optional<std::vector<BluetoothUUID>> services,
                                                                 ScanOptions options) {
    if (state() != CentralManagerState::powered_on) return;
    scanning_ = true;
    scan_services_ = std::move(services);
    scan_options_ = options;
    discovery_refusals_ = 0;
    discovery_retry_timer_.cancel();
    start_discovery();
}

void BluezCentralManager::start_discovery() {
    // Without DuplicateData BlueZ would announce each device's RSSI once per
    // scan; with a filter set it signals every report, equal values too.
    QVariantMap filter{{"Transport", QStringLiteral("le")}, {"DuplicateData", scan_options_.allow_duplicates}};
    if (scan_services_) {
        QStringList uuids;
        for (const auto& uuid : *scan_services_) uuids << QString::fromStdString(uuid.UUIDString()).toLower();
        filter.insert("UUIDs", uuids);
    }
    const QString adapter = adapter_path_;
    std::weak_ptr<BluezCentralManager> weak = weak_from_this();
    auto wanted = [weak, adapter] {
        auto self = weak.lock();
        return self && self->adapter_path_ == adapter && self->scanning_;
    };
    call(adapter, bluez::kAdapter, "SetDiscoveryFilter", {filter}, BluezCallQueue::Priority::first, wanted,
         [weak, adapter, wanted](const QDBusMessage& reply) {
             auto self = weak.lock();
             if (!self || !wanted()) return;
             if (is_error(reply)) bluez::log_line("SetDiscoveryFilter failed: " + bluez::error_text(reply));
             self->call(adapter, bluez::kAdapter, "StartDiscovery", {}, BluezCallQueue::Priority::first, wanted,
                        [weak, adapter, wanted](const QDBusMessage& reply) {
                            auto self = weak.lock();
                            if (!self || !wanted() || !is_error(reply)) return;
                            self->discovery_refused(adapter, reply);
                        });
         });
}

void BluezCentralManager::discovery_refused(const QString& adapter, const QDBusMessage& reply) {
    // BlueZ answers InProgress to a client whose discovery already runs or
    // is being started: that one goes on, with the new filter.
    if (reply.errorName() == kErrorInProgress && tree_.property(adapter, bluez::kAdapter, "Discovering").toBool())
        return;
    const auto delay =
        kDiscoveryRetryDelays[std::min<std::size_t>(discovery_refusals_, kDiscoveryRetryDelays.size() - 1)];
    ++discovery_refusals_;
    bluez::log_line("StartDiscovery failed: " + bluez::error_text(reply) + "; asking again in " +
                    std::to_string(static_cast<int>(delay)) + " s");
    // Until it is granted, or the adapter (or its power) goes, which ends the scan.
    discovery_retry_timer_.start(delay, [this] {
        if (scanning_ && state() == CentralManagerState::powered_on) start_discovery();
    });
}

}  // namespace platform
