#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/bluetooth/central_manager.h"
#include "platform/bluetooth/delegate_call.h"
#include "platform/linux/bluetooth/bluez_bus_receiver.h"
#include "platform/linux/bluetooth/bluez_call_queue.h"
#include "platform/linux/bluetooth/bluez_clock_timer.h"
#include "platform/linux/bluetooth/bluez_object_tree.h"
#include "platform/linux/bluetooth/bluez_peripheral.h"

namespace platform {

// A central manager on BlueZ's D-Bus API (the system bus in the program, a
// private bus in the tests). It follows the first adapter BlueZ has and
// BlueZ's own presence on the bus (org.bluez's owner).
//
// States. Powered on: the adapter's Powered property. Moments that pass by
// themselves are transient, as a Mac's resetting: BlueZ restarting, an
// adapter registered unpowered and powered a moment later (BlueZ's own
// AutoEnable), an adapter that goes away and comes back (a USB adapter reset
// on resume). Powered off is reported only once no powered adapter has been
// there for kAdapterGracePeriod; unsupported only once BlueZ has been off the
// bus for kBluezGracePeriod and a call for it (which starts it where the bus
// can) found nobody. Without a bus at all it is unsupported at once.
//
// Connections. A request waits for the device to be heard, asks BlueZ, and
// after a failure (BlueZ gives up an LE connection attempt within seconds,
// "le-connection-abort-by-local") asks again after a delay while the device
// keeps advertising; the delegate hears of a failure only when the request
// is given up: after kMaxConnectAttempts failures, or kConnectSilenceLimit
// without hearing the device.
//
// Every call is asynchronous and goes through a BluezCallQueue; every answer
// comes on the main thread's event loop; an error reply is one log line and,
// where a delegate waits for the answer, an error holding what BlueZ said.
class BluezCentralManager : public CentralManager, public std::enable_shared_from_this<BluezCentralManager> {
public:
    // How long BlueZ may be missing from the bus before the central says
    // unsupported: a start that races bluetoothd, a restart.
    static constexpr double kBluezGracePeriod = 10;
    // How long no adapter, or an unpowered one, may last before the central
    // says powered off: BlueZ powers a new adapter within a second; a USB
    // adapter reset on resume comes back within a few.
    static constexpr double kAdapterGracePeriod = 5;
    // Delays before asking again after the first, second... failed
    // connection attempt; the last one repeats.
    static constexpr std::array<double, 6> kConnectRetryDelays{1, 2, 4, 8, 15, 30};
    static constexpr int kMaxConnectAttempts = 10;
    static constexpr double kConnectSilenceLimit = 60;
    // An LE connection attempt ends in the kernel after 20 s at most.
    static constexpr int kConnectCallTimeoutMs = 30000;
    // Delays before asking again for a refused discovery; the last one repeats, without end.
    static constexpr std::array<double, 6> kDiscoveryRetryDelays{1, 2, 4, 8, 15, 30};

    // Delivers on the main queue only; another queue is refused with
    // std::invalid_argument.
    static std::shared_ptr<BluezCentralManager> create(QDBusConnection bus,
                                                       std::weak_ptr<CentralManagerDelegate> delegate,
                                                       std::shared_ptr<DispatchQueue> queue = nullptr);
    // A factory for CentralManager::install_factory.
    static Factory factory(QDBusConnection bus);

    bool isScanning() const override { return scanning_; }
    void scanForPeripheralsWithServices_options(std::optional<std::vector<BluetoothUUID>> services,
                                                ScanOptions options) override;
    // The option kConnectOptionFirst puts the request before the others waiting.
    void connectPeripheral_options(const std::shared_ptr<Peripheral>& peripheral,
                                   std::optional<OptionMap> options = std::nullopt) override;
    void cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral) override;

    // The adapter followed, empty when none.
    const QString& adapter_path() const { return adapter_path_; }
    const BluezCallQueue& calls() const { return calls_; }

    // Peripheral side.
    const BluezObjectTree& tree() const { return tree_; }
    void call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments,
              BluezCallQueue::Priority priority, std::function<bool()> wanted, BluezBusReceiver::Handler on_reply,
              int timeout_ms = -1);
    void later(std::function<void()> work) { receiver_->later(std::move(work)); }
    template <class Callback>
    void deliver(Callback&& callback) {
        call_delegate(delegate(), std::forward<Callback>(callback), "bluetooth central delegate");
    }

    struct Private {};
    BluezCentralManager(Private, QDBusConnection bus, std::weak_ptr<CentralManagerDelegate> delegate);
    ~BluezCentralManager() override;

private:
    void start();
    // Asks BlueZ for its objects (which starts it, where the bus can).
    void read_tree();
    void on_managed_objects(std::uint64_t bluez_generation, const QDBusMessage& reply);
    void on_owner_changed(const QString& old_owner, const QString& new_owner);
    void bluez_gone(const std::string& why);
    void on_interfaces_added(const QDBusMessage& message);
    void on_interfaces_removed(const QDBusMessage& message);
    void on_properties_changed(const QDBusMessage& message);
    // Picks the adapter and reports the state when it changed.
    void update_state();
    void leave_powered_on(CentralManagerState next);
    void device_properties_changed(const QString& path, const QVariantMap& changed);
    void device_removed(const QString& path);
    // What the reports of a device need, kept from one report to the next:
    // its properties in the tree, its peripheral once made, and what it
    // advertises (its service UUIDs and name), read again only after BlueZ
    // changed them.
    struct Advertiser {
        QVariantMap* properties = nullptr;
        // The tree's generation when `properties` was found.
        std::uint64_t tree_generation = 0;
        // The RSSI's value in `properties`, once written there: it stays put
        // while the map is not shared and nothing else of the device changes.
        QVariant* rssi = nullptr;
        std::shared_ptr<BluezPeripheral> peripheral;
        std::shared_ptr<const AdvertisementData> data;
    };
    // Not noexcept, so that the map keeps each entry's hash beside it
    // (libstdc++ does so for such hashes): a look-up compares hashes instead
    // of hashing and comparing other devices' paths, which a crowd leaves
    // far out of the cache.
    struct PathHash {
        std::size_t operator()(const QString& path) const { return qHash(path); }
    };
    // BlueZ heard the device: it changed the device's RSSI, and nothing else.
    void rssi_changed(const QString& device_path, const QVariant& rssi);
    // The device advertises now, with this RSSI (the tree holds it already);
    // its advertiser when known.
    void advertisement_heard(const QString& device_path, int rssi, Advertiser* advertiser = nullptr);
    void report_advertisement(const QString& device_path, int rssi, Advertiser& advertiser);
    std::shared_ptr<const AdvertisementData> read_advertisement(const QString& device_path) const;
    // BlueZ changed what the device advertises, or forgot the device.
    void forget_advertisement(const QString& device_path);
    // BlueZ changed other properties of the device.
    void forget_rssi(const QString& device_path);
    void start_discovery();
    void discovery_refused(const QString& adapter, const QDBusMessage& reply);

    // Connection requests.
    void begin_request(const std::shared_ptr<BluezPeripheral>& peripheral, bool first);
    // Sends the request's Connect when it can, else waits for the device.
    void try_connect(const std::shared_ptr<BluezPeripheral>& peripheral);
    void connect_answered(const std::shared_ptr<BluezPeripheral>& peripheral, std::uint64_t generation,
                          const QDBusMessage& reply);
    void give_up(const std::shared_ptr<BluezPeripheral>& peripheral, const std::string& why);
    // Gives the request up once the device has not been heard for kConnectSilenceLimit.
    void start_silence_timer(const std::shared_ptr<BluezPeripheral>& peripheral);
    // The request is still there, but its attempt in flight no longer counts.
    void void_attempt(const std::shared_ptr<BluezPeripheral>& peripheral);
    void send_disconnect(const std::shared_ptr<BluezPeripheral>& peripheral);
    void disconnected(const std::shared_ptr<BluezPeripheral>& peripheral, const BluetoothErrorPtr& error);
    void link_lost(const std::shared_ptr<BluezPeripheral>& peripheral, const std::string& why);

    std::shared_ptr<BluezPeripheral> own(const std::shared_ptr<Peripheral>& peripheral) const;
    std::shared_ptr<BluezPeripheral> peripheral_at(const QString& device_path);
    std::vector<std::shared_ptr<BluezPeripheral>> snapshot() const;
    bool on_adapter(const QString& device_path) const;
    // The device advertises now: BlueZ gives it an RSSI while it hears it.
    bool heard(const QString& device_path) const;

    BluezBusReceiver::Owner receiver_;
    BluezCallQueue calls_;
    BluezObjectTree tree_;
    bool bus_connected_ = false;
    // The tree has been read from BlueZ's present owner.
    bool ready_ = false;
    // Counts BlueZ's owners: answers from an owner that went are dropped.
    std::uint64_t bluez_generation_ = 0;
    bool bluez_given_up_ = false;
    // The grace period is running (or ran) and ends with one more call.
    bool grace_read_ = false;
    BluezClockTimer bluez_grace_timer_;
    bool adapter_given_up_ = false;
    BluezClockTimer adapter_grace_timer_;
    QString adapter_path_;
    bool scanning_ = false;
    std::optional<std::vector<BluetoothUUID>> scan_services_;
    ScanOptions scan_options_;
    int discovery_refusals_ = 0;
    BluezClockTimer discovery_retry_timer_;
    // One object per device path, kept for this manager's lifetime.
    std::map<QString, std::shared_ptr<BluezPeripheral>> peripherals_;
    // By device path. BlueZ signals every advertisement it hears (thousands a
    // second in a crowd): a report finds here what it needs in one look-up.
    std::unordered_map<QString, Advertiser, PathHash> advertisers_;
};

}  // namespace platform
