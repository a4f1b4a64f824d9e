#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/bluetooth_uuid.h"
#include "platform/bluetooth/characteristic.h"

namespace platform {

// One service of a peripheral, as the central sees it after discovery.
class Service {
public:
    using CharacteristicList = std::vector<std::shared_ptr<Characteristic>>;

    explicit Service(BluetoothUUID uuid) : uuid_(std::move(uuid)) {}
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    const BluetoothUUID& UUID() const { return uuid_; }
    // None until the characteristics have been discovered.
    const std::optional<CharacteristicList>& characteristics() const { return characteristics_; }

    // Backend side.
    void set_characteristics(std::optional<CharacteristicList> list) { characteristics_ = std::move(list); }

    std::string description() const;
    static std::string description(const std::vector<std::shared_ptr<Service>>& list);

private:
    BluetoothUUID uuid_;
    std::optional<CharacteristicList> characteristics_;
};

}  // namespace platform
