#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bluetooth/bluetooth_uuid.h"

namespace platform {

enum class CentralManagerState { unknown, resetting, unsupported, unauthorized, powered_off, powered_on };

enum class PeripheralState { disconnected, connecting, connected, disconnecting };

// The bytes of a characteristic value.
using BluetoothData = std::vector<std::uint8_t>;

struct ScanOptions {
    // Deliver every advertisement report of a peripheral, not only its first
    // one per scan.
    bool allow_duplicates = false;
};

// What a peripheral puts in its advertisements.
struct AdvertisementData {
    std::optional<std::string> local_name;
    std::vector<BluetoothUUID> service_uuids;
};

std::string to_string(CentralManagerState state);
std::string to_string(PeripheralState state);

// The bytes of a text, as a value to serve or compare.
BluetoothData bluetooth_data(std::string_view text);
// "<3835>": the bytes in hexadecimal, as descriptions show a value.
std::string hex_description(const BluetoothData& data);

// "[a, b]": the descriptions of a list of platform objects.
template <class Object>
std::string list_description(const std::vector<std::shared_ptr<Object>>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += list[i] ? list[i]->description() : "(none)";
    }
    return out + "]";
}

}  // namespace platform
