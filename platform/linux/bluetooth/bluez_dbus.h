#pragma once

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QMap>
#include <QString>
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
