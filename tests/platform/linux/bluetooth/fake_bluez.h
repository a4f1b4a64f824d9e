#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/private_bus.h"

namespace testing_support {

// Drives the BlueZ stand-in (fake_bluez.py) on a private bus with the
// simulator's verbs, so that a story told to the simulated radio can be told
// to BlueZ as well. Devices are named by their Bluetooth address.
class FakeBluez {
public:
    static inline const QString kAdapterAddress = QStringLiteral("00:1A:7D:DA:71:13");

    // Starts the stand-in, without an adapter.
    explicit FakeBluez(PrivateBus& bus);

    void adapter_appears(bool powered = true);
    void adapter_absent();
    // A phone running the companion app: its service with the name, the
    // unique identifier and the battery charge as text.
    void phone_appears(const QString& address, const QString& name, const QString& uid, const QString& charge,
                       int rssi = -60);
    // A device that serves something else (Device Information).
    void device_without_companion_service(const QString& address, const QString& name, int rssi = -70);
    void report_rssi(const QString& address, int rssi);
    void battery_changes(const QString& address, const QString& charge);
    void bluetooth_off();
    void bluetooth_on();
    // Connection attempts to the device fail with this text from now on.
    void connection_fails(const QString& address, const QString& text);
    // The link to a connected device breaks.
    void link_drops(const QString& address);
    void remove_device(const QString& address);

    // How often `method` was called on the object at `path`.
    int calls(const QString& path, const QString& method);
    // The arguments of each of those calls, in order.
    std::vector<QVariantList> method_calls(const QString& path, const QString& method);
    static QString device_path(const QString& address);
    // What the stand-in wrote so far.
    std::string output() { return service_->output().toStdString(); }

private:
    void mock(const QString& method, const QVariantList& arguments, const QString& path = "/");

    std::unique_ptr<BusService> service_;
    QDBusConnection connection_;
};

}  // namespace testing_support
