/*
 * Turns manager and peripheral states into words, and turns text into bytes and bytes into their
 * hexadecimal form for descriptions.
 */
#include "platform/bluetooth/bluetooth_types.h"

namespace platform {

std::string to_string(CentralManagerState state) {
    switch (state) {
        case CentralManagerState::unknown:
            return "unknown";
        case CentralManagerState::resetting:
            return "resetting";
        case CentralManagerState::unsupported:
            return "unsupported";
        case CentralManagerState::unauthorized:
            return "unauthorized";
        case CentralManagerState::powered_off:
            return "powered off";
        case CentralManagerState::powered_on:
            return "powered on";
    }
    // Only for values outside the enumerators; the peripheral version falls back to "disconnected"
    // instead.
    return "unknown";
}

std::string to_string(PeripheralState state) {
    switch (state) {
        case PeripheralState::disconnected:
            return "disconnected";
        case PeripheralState::connecting:
            return "connecting";
        case PeripheralState::connected:
            return "connected";
        case PeripheralState::disconnecting:
            return "disconnecting";
    }
    return "disconnected";
}

BluetoothData bluetooth_data(std::string_view text) {
    // Copies each char as one byte with no change of encoding, so "85" gives {0x38, 0x35}.
    return BluetoothData(text.begin(), text.end());
}

std::string hex_description(const BluetoothData& data) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "<";
    for (std::uint8_t byte : data) {
        // High nibble first, in lower-case digits: byte 0xA7 gives "a7", and an empty vector gives
        // "<>".
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    out += ">";
    return out;
}

}  // namespace platform
