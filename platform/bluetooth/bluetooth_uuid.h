#pragma once

#include <compare>
#include <string>
#include <string_view>

namespace platform {

// A Bluetooth UUID (of a service, a characteristic or a peripheral), kept in
// its upper-case text form: 16-bit ("180F"), 32-bit or the full 36-character
// 8-4-4-4-12 form.
class BluetoothUUID {
public:
    // Refuses any other text with std::invalid_argument.
    static BluetoothUUID UUIDWithString(std::string_view text);

    const std::string& UUIDString() const { return text_; }

    friend bool operator==(const BluetoothUUID&, const BluetoothUUID&) = default;
    friend auto operator<=>(const BluetoothUUID&, const BluetoothUUID&) = default;

private:
    explicit BluetoothUUID(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace platform
