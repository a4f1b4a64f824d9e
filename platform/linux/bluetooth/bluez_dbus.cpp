/*
 * Helpers every BlueZ backend shares: registering the nested map types with QtDBus, reading
 * PropertiesChanged signals, turning error replies into bounded text and BluetoothError values,
 * writing escaped log lines, and deriving stable peripheral identifiers. PropertiesChanged reads
 * the changed map entry by entry. It keeps a single change in two plain fields and builds a map
 * only when a second entry arrives.
 */
#include "platform/linux/bluetooth/bluez_dbus.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QUuid>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "platform/system/system_log.h"
#include "platform/text/bounded_text.h"

namespace platform::bluez {
namespace {

// The namespace of every peripheral identifier this backend makes.
const QUuid kIdentifierNamespace(QStringLiteral("{5c0f3a52-8b7e-4d61-9e2a-6f4b1d3c7a90}"));

}  // namespace

void register_types() {
    qDBusRegisterMetaType<QVariantMap>();
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
}

PropertiesChanged::PropertiesChanged(const QDBusMessage& message) {
    // A message of any other shape returns here with every field at its default, so count stays 0
    // and interface stays empty.
    if (message.signature() != QLatin1String("sa{sv}as")) return;
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(1).userType() != qMetaTypeId<QDBusArgument>()) return;
    interface = arguments.at(0).toString();
    invalidated = arguments.at(2).toStringList();
    // A copy: reading it leaves the message's own argument unread.
    const auto map = qvariant_cast<QDBusArgument>(arguments.at(1));
    map.beginMap();
    while (!map.atEnd()) {
        QString name;
        QDBusVariant value;
        map.beginMapEntry();
        map >> name >> value;
        map.endMapEntry();
        // Example: with one entry, count is 1, only_name and only_value hold it and several stays
        // empty. When a second entry arrives, the first moves into several, the only_ fields are
        // emptied and the second is inserted. From two entries on, several holds them all.
        if (++count == 1) {
            only_name = std::move(name);
            only_value = value.variant();
            continue;
        }
        if (count == 2) several.insert(std::exchange(only_name, QString()), std::exchange(only_value, QVariant()));
        several.insert(name, value.variant());
    }
    map.endMap();
}

QVariantMap PropertiesChanged::changed() const {
    if (count != 1) return several;
    return {{only_name, only_value}};
}

std::string error_text(const QDBusMessage& reply) {
    // The service's own words, cut: a service may send a whole traceback.
    std::string text = bounded_text(reply.errorMessage().toStdString(), kServiceTextLimit);
    // An empty error message reads "no answer"; the error name is appended in parentheses only
    // when there is one.
    if (text.empty()) text = "no answer";
    if (!reply.errorName().isEmpty())
        text += " (" + bounded_text(reply.errorName().toStdString(), kServiceTextLimit) + ")";
    return text;
}

BluetoothErrorPtr make_error(BluetoothError::Code code, const QDBusMessage& reply) {
    return std::make_shared<const BluetoothError>(code, error_text(reply));
}

void log_line(const std::string& text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "BlueZ: ";
    // Every byte below 0x20, and 0x7F, becomes a hex escape, so a newline byte is written as \x0a.
    // Bytes from 0x80 up pass through unchanged, which keeps UTF-8 text whole.
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    try {
        SystemLog::shared().write(out);
    } catch (const std::exception&) {
        // No log installed, or it failed: standard error still tells.
        std::cerr << out << std::endl;
    }
}

BluetoothUUID peripheral_identifier(const QString& adapter_address, const QString& device_address) {
    // Both addresses are upper-cased first, so "aa:bb…" and "AA:BB…" give the same identifier. The
    // same pair always yields the same version-5 UUID.
    const QString name = adapter_address.toUpper() + "/" + device_address.toUpper();
    const QUuid uuid = QUuid::createUuidV5(kIdentifierNamespace, name);
    return BluetoothUUID::UUIDWithString(uuid.toString(QUuid::WithoutBraces).toUpper().toStdString());
}

}  // namespace platform::bluez
