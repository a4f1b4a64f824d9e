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
        if (dash_place ? text[i] != '-' : !is_hex(text[i])) return false;
    }
    return true;
}

}  // namespace

BluetoothUUID BluetoothUUID::UUIDWithString(std::string_view text) {
    if (!well_formed(text)) throw std::invalid_argument("Invalid UUID string: " + std::string(text));
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return BluetoothUUID(std::move(upper));
}

}  // namespace platform
