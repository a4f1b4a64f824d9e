#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bluetooth/central_manager.h"
#include "platform/bluetooth/delegate_call.h"
#include "platform/linux/bluetooth/bluez_bus_receiver.h"
#include "platform/linux/bluetooth/bluez_object_tree.h"
#include "platform/linux/bluetooth/bluez_peripheral.h"

namespace platform {

// A central manager on BlueZ's D-Bus API (the system bus in the program, a
// private bus in the tests). It follows the first adapter BlueZ has: no
// adapter, or no BlueZ, is "unsupported"; the adapter's Powered property is
// powered on or off. Every call is asynchronous and every answer comes on the
// main thread's event loop; an error reply is one log line and, where a
// delegate waits for the answer, an error holding what BlueZ said.
class BluezCentralManager : public CentralManager, public std::enable_shared_from_this<BluezCentralManager> {
public:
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
    void connectPeripheral_options(const std::shared_ptr<Peripheral>& peripheral,
                                   std::optional<OptionMap> options = std::nullopt) override;
    void cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral) override;

    // The adapter followed, empty when none.
    const QString& adapter_path() const { return adapter_path_; }

    // Peripheral side.
    const BluezObjectTree& tree() const { return tree_; }
    void call(const QString& path, const QString& interface, const QString& method, const QVariantList& arguments,
              BluezBusReceiver::Handler on_reply, int timeout_ms = -1);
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
    void on_managed_objects(const QDBusMessage& reply);
    void on_interfaces_added(const QDBusMessage& message);
    void on_interfaces_removed(const QDBusMessage& message);
    void on_properties_changed(const QDBusMessage& message);
    // Picks the adapter and reports the state when it changed.
    void update_state();
    void device_properties_changed(const QString& path, const QVariantMap& changed);
    void device_removed(const QString& path);
    void report_advertisement(const QString& device_path);
    void start_discovery();
    void start_connecting(const std::shared_ptr<BluezPeripheral>& peripheral);
    void connect_answered(const std::shared_ptr<BluezPeripheral>& peripheral, std::uint64_t generation,
                          const QDBusMessage& reply);
    void link_lost(const std::shared_ptr<BluezPeripheral>& peripheral, const std::string& why);
    std::shared_ptr<BluezPeripheral> own(const std::shared_ptr<Peripheral>& peripheral) const;
    std::shared_ptr<BluezPeripheral> peripheral_at(const QString& device_path);
    bool on_adapter(const QString& device_path) const;

    BluezBusReceiver::Owner receiver_;
    BluezObjectTree tree_;
    bool ready_ = false;
    QString adapter_path_;
    bool scanning_ = false;
    std::optional<std::vector<BluetoothUUID>> scan_services_;
    ScanOptions scan_options_;
    // One object per device path, kept for this manager's lifetime.
    std::map<QString, std::shared_ptr<BluezPeripheral>> peripherals_;
};

}  // namespace platform
