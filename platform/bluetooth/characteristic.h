#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/bluetooth_types.h"
#include "platform/bluetooth/bluetooth_uuid.h"

namespace platform {

// One characteristic of a peripheral's service, as the central sees it. The
// backend that discovered it keeps its value and notification state current.
class Characteristic {
public:
    explicit Characteristic(BluetoothUUID uuid) : uuid_(std::move(uuid)) {}
    Characteristic(const Characteristic&) = delete;
    Characteristic& operator=(const Characteristic&) = delete;

    const BluetoothUUID& UUID() const { return uuid_; }
    // The latest value read or notified; none before the first one, or when
    // the peripheral answered a read without a value.
    const std::optional<BluetoothData>& value() const { return value_; }
    bool isNotifying() const { return notifying_; }

    // Backend side.
    void set_value(std::optional<BluetoothData> value) { value_ = std::move(value); }
    void set_notifying(bool notifying) { notifying_ = notifying; }

    std::string description() const;
    static std::string description(const std::vector<std::shared_ptr<Characteristic>>& list);

private:
    BluetoothUUID uuid_;
    std::optional<BluetoothData> value_;
    bool notifying_ = false;
};

}  // namespace platform
