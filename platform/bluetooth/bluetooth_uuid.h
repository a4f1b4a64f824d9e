#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A Bluetooth UUID (of a service, a characteristic or a peripheral): 16-bit
// ("180F"), 32-bit or the full 36-character 8-4-4-4-12 form. It keeps the
// upper-case text it was made from; UUIDs compare by their 128-bit value, the
// short forms standing for the Bluetooth base UUID.
class BluetoothUUID {
public:
    // Refuses any other text with std::invalid_argument.
    static BluetoothUUID UUIDWithString(std::string_view text);

    const std::string& UUIDString() const { return text_; }

    friend bool operator==(const BluetoothUUID& a, const BluetoothUUID& b) { return a.value_ == b.value_; }
    friend std::strong_ordering operator<=>(const BluetoothUUID& a, const BluetoothUUID& b) {
        return a.value_ <=> b.value_;
    }

private:
    using Value = std::array<std::uint64_t, 2>;
    BluetoothUUID(std::string text, Value value) : text_(std::move(text)), value_(value) {}

    std::string text_;
    Value value_;
};

}  // namespace platform
