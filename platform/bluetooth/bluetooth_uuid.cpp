/*
 * Parses UUID text: it checks the shape, upper-cases it, widens the 16- and 32-bit forms onto the
 * Bluetooth base UUID, and packs the 32 hex digits into two 64-bit halves used for comparison.
 */
#include "platform/bluetooth/bluetooth_uuid.h"

#include <cctype>
#include <stdexcept>

namespace platform {
namespace {

bool is_hex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool well_formed(std::string_view text) {
    if (text.size() == 4 || text.size() == 8) {
        for (char c : text)
            if (!is_hex(c)) return false;
        return true;
    }
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        // Dashes must sit at 8, 13, 18 and 23, the 8-4-4-4-12 layout; every other character must
        // be hex.
        if (dash_place ? text[i] != '-' : !is_hex(text[i])) return false;
    }
    return true;
}

std::uint64_t digit(char c) {
    // Expects upper case, which UUIDWithString ensures before calling it.
    return static_cast<std::uint64_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
}

}  // namespace

BluetoothUUID BluetoothUUID::UUIDWithString(std::string_view text) {
    if (!well_formed(text)) throw std::invalid_argument("Invalid UUID string: " + std::string(text));
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Short forms sit in the first group of the Bluetooth base UUID.
    std::string full =
        upper.size() == 36 ? upper : std::string(8 - upper.size(), '0') + upper + "-0000-1000-8000-00805F9B34FB";
    Value value{0, 0};
    int nibble = 0;
    for (char c : full) {
        if (c == '-') continue;
        // The first 16 digits fill value[0] and the rest fill value[1]; "180F" widens to
        // "0000180F-0000-1000-8000-00805F9B34FB", so value[0] is 0x0000180F00001000.
        auto& half = value[nibble < 16 ? 0 : 1];
        half = (half << 4) | digit(c);
        ++nibble;
    }
    return BluetoothUUID(std::move(upper), value);
}

}  // namespace platform
