/*
 * Builds the log text of a BluetoothError from a fixed name for each code followed by the
 * human-readable text.
 */
#include "platform/bluetooth/bluetooth_error.h"

namespace platform {
namespace {

const char* code_text(BluetoothError::Code code) {
    switch (code) {
        case BluetoothError::Code::unknown:
            return "unknown";
        case BluetoothError::Code::connection_failed:
            return "connection failed";
        case BluetoothError::Code::connection_timeout:
            return "connection timeout";
        case BluetoothError::Code::peripheral_disconnected:
            return "peripheral disconnected";
        case BluetoothError::Code::attribute_not_found:
            return "attribute not found";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

}  // namespace

std::string BluetoothError::description() const {
    // For connection_timeout with text "x" this gives "BluetoothError(connection timeout): x".
    return std::string("BluetoothError(") + code_text(code_) + "): " + localized_description_;
}

}  // namespace platform
