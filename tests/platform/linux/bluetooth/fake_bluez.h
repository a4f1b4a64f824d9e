#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/private_bus.h"

namespace testing_support {

// Drives the BlueZ stand-in (fake_bluez.py, bluetoothd 5.66 as the central
// sees it) on a private bus with the simulator's verbs and BlueZ's own
// events, so that a story told to the simulated radio can be told to BlueZ as
// well. Devices are named by their Bluetooth address.
class FakeBluez {
public:
    static inline const QString kAdapterAddress = QStringLiteral("00:1A:7D:DA:71:13");

    // Starts the stand-in, without an adapter; or, with `running` false,
    // leaves BlueZ off the bus until bluetoothd_starts().
    explicit FakeBluez(PrivateBus& bus, bool running = true);

    // The adapter is registered (by bluetoothd, unpowered at first, then
    // powered by its AutoEnable; or plugged in).
    void adapter_appears(bool powered = true);
    // It goes away (unplugged, or reset on resume), its devices with it.
    void adapter_absent();
    // bluetoothd ends (a crash, an upgrade): its name and objects go.
    void bluetoothd_stops();
    // bluetoothd starts (again): a new owner of the name, without objects.
    void bluetoothd_starts();
    bool running() const { return service_ != nullptr; }
    // A phone running the companion app: its service with the name, the
    // unique identifier and the battery charge as text.
    void phone_appears(const QString& address, const QString& name, const QString& uid, const QString& charge,
                       int rssi = -60);
    // A phone BlueZ knows from before (its cache after a restart), not heard yet.
    void cached_phone(const QString& address, const QString& name, const QString& uid, const QString& charge);
    // `count` companion phones at once, addresses PREFIX:HH:LL.
    void phones_appear(const QString& prefix, int count, int rssi = -60);
    // A device that serves something else (Device Information).
    void device_without_companion_service(const QString& address, const QString& name, int rssi = -70);
    // Another program (or the system: a paired keyboard) links the device.
    void connected_elsewhere(const QString& address);
    void report_rssi(const QString& address, int rssi);
    // BlueZ forgets the device's RSSI (a discovery ended).
    void rssi_unknown(const QString& address);
    void battery_changes(const QString& address, const QString& charge);
    void bluetooth_off();
    void bluetooth_on();
    // The next `attempts` connection attempts to the device fail with this
    // text (-1: every one from now on).
    void connection_fails(const QString& address, const QString& text, int attempts = -1);
    // The next StartDiscovery is refused with org.bluez.Error.NAME.
    void discovery_refused(const QString& name, const QString& text);
    // The link to a connected device breaks.
    void link_drops(const QString& address);
    void remove_device(const QString& address);

    // How often `method` was called on the object at `path`.
    int calls(const QString& path, const QString& method);
    // The arguments of each of those calls, in order.
    std::vector<QVariantList> method_calls(const QString& path, const QString& method);
    static QString device_path(const QString& address);
    // What the stand-in wrote so far.
    std::string output();

private:
    void mock(const QString& method, const QVariantList& arguments, const QString& path = "/");

    PrivateBus& bus_;
    // The stand-in writes its log to a file: a pipe it fills while the test
    // waits for its answer would stop it.
    QTemporaryDir log_dir_;
    std::string earlier_output_;
    std::unique_ptr<BusService> service_;
    QDBusConnection connection_;
};

}  // namespace testing_support
