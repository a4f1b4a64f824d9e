#include "platform/linux/bluetooth/bluez_dbus.h"

#include <QDBusMetaType>
#include <QUuid>
#include <iostream>
#include <stdexcept>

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

std::string error_text(const QDBusMessage& reply) {
    // The service's own words, cut: a service may send a whole traceback.
    std::string text = bounded_text(reply.errorMessage().toStdString(), kServiceTextLimit);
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
    const QString name = adapter_address.toUpper() + "/" + device_address.toUpper();
    const QUuid uuid = QUuid::createUuidV5(kIdentifierNamespace, name);
    return BluetoothUUID::UUIDWithString(uuid.toString(QUuid::WithoutBraces).toUpper().toStdString());
}

}  // namespace platform::bluez
