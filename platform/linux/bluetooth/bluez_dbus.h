#pragma once

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <string>

#include "platform/bluetooth/bluetooth_error.h"
#include "platform/bluetooth/bluetooth_uuid.h"

// Names and types of BlueZ's D-Bus API, and the helpers every BlueZ backend
// shares.
namespace platform::bluez {

inline const QString kService = QStringLiteral("org.bluez");
inline const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
inline const QString kDevice = QStringLiteral("org.bluez.Device1");
inline const QString kGattService = QStringLiteral("org.bluez.GattService1");
inline const QString kGattCharacteristic = QStringLiteral("org.bluez.GattCharacteristic1");
inline const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// Property names looked up for every signal BlueZ sends (a report may come
// thousands of times a second): made once, not from a literal at each use.
inline const QString kRssi = QStringLiteral("RSSI");
inline const QString kUuids = QStringLiteral("UUIDs");
inline const QString kName = QStringLiteral("Name");
inline const QString kConnected = QStringLiteral("Connected");
inline const QString kServicesResolved = QStringLiteral("ServicesResolved");
inline const QString kValue = QStringLiteral("Value");

// Interface name → its properties, as GetManagedObjects and InterfacesAdded give them.
using Interfaces = QMap<QString, QVariantMap>;
// Object path → its interfaces: GetManagedObjects's answer.
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// Makes the nested maps above known to QtDBus. It must run before a reply or
// a signal carrying them is read, or QtDBus drops them without a word; safe
// to call more than once.
void register_types();

// What a PropertiesChanged signal says. BlueZ signals each advertisement it
// hears as a change of one property, RSSI: a change of one property alone is
// read without making a map. A signal of another signature than the
// standard one is read as saying nothing (no interface).
struct PropertiesChanged {
    explicit PropertiesChanged(const QDBusMessage& message);

    QString interface;
    // How many properties changed.
    int count = 0;
    // The property changed, when it was the only one.
    QString only_name;
    QVariant only_value;
    // Every property changed, when there were several (empty otherwise).
    QVariantMap several;
    QStringList invalidated;

    bool is_only(const QString& name) const { return count == 1 && only_name == name; }
    // Every property changed, whatever their number.
    QVariantMap changed() const;
};

// An RSSI as BlueZ gives it (an int16), read without QVariant's conversions;
// any other value as QVariant reads it.
inline int rssi_value(const QVariant& rssi) {
    return rssi.typeId() == QMetaType::Short ? *static_cast<const short*>(rssi.constData()) : rssi.toInt();
}

// "Resource Not Ready (org.bluez.Error.NotReady)": what BlueZ said in an
// error reply, for people and logs.
std::string error_text(const QDBusMessage& reply);
// The same as an error for a delegate.
BluetoothErrorPtr make_error(BluetoothError::Code code, const QDBusMessage& reply);

// One diagnostic line in the system log (on standard error when none is
// installed); control characters that came from outside (a device's name, an
// error text) are written escaped.
void log_line(const std::string& text);

// The peripheral identifier of a device seen through an adapter: a
// name-based UUID of the two addresses, so the same device keeps its
// identifier across restarts, and an LE privacy address that rotates is a
// new peripheral.
BluetoothUUID peripheral_identifier(const QString& adapter_address, const QString& device_address);

}  // namespace platform::bluez
