#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bluetooth/bluetooth_types.h"
#include "platform/bluetooth/bluetooth_uuid.h"
#include "platform/bluetooth/characteristic.h"
#include "platform/bluetooth/peripheral_delegate.h"
#include "platform/bluetooth/service.h"

namespace platform {

// A remote device as one central manager sees it. The manager hands out one
// object per identifier and keeps it; its answers go to its delegate, which
// it holds weakly.
class Peripheral {
public:
    using ServiceList = std::vector<std::shared_ptr<Service>>;
    using UUIDList = std::vector<BluetoothUUID>;

    virtual ~Peripheral() = default;
    Peripheral(const Peripheral&) = delete;
    Peripheral& operator=(const Peripheral&) = delete;

    const BluetoothUUID& identifier() const { return identifier_; }
    const std::optional<std::string>& name() const { return name_; }
    PeripheralState state() const { return state_; }
    // None until services have been discovered.
    const std::optional<ServiceList>& services() const { return services_; }

    std::weak_ptr<PeripheralDelegate> delegate() const { return delegate_; }
    void set_delegate(std::weak_ptr<PeripheralDelegate> delegate) { delegate_ = std::move(delegate); }

    // What a user of the peripheral keeps with it (its own record of the
    // device, say, with a stamp that tells whether it still holds), so that
    // the many reports of a device find it without a look-up. The
    // peripheral only holds it.
    struct Tag {
        std::weak_ptr<const void> object;
        std::uint64_t stamp = 0;
    };
    const Tag& tag() const { return tag_; }
    void set_tag(Tag tag) { tag_ = std::move(tag); }

    // Each answers later through the delegate. None for `uuids` means every
    // service (or characteristic). Asked while not connected, they do nothing.
    virtual void discoverServices(std::optional<UUIDList> uuids) = 0;
    virtual void discoverCharacteristics_forService(std::optional<UUIDList> uuids,
                                                    const std::shared_ptr<Service>& service) = 0;
    virtual void readValueForCharacteristic(const std::shared_ptr<Characteristic>& characteristic) = 0;
    virtual void setNotifyValue_forCharacteristic(bool enabled,
                                                  const std::shared_ptr<Characteristic>& characteristic) = 0;

    std::string description() const;

protected:
    Peripheral(BluetoothUUID identifier, std::optional<std::string> name)
        : identifier_(std::move(identifier)), name_(std::move(name)) {}

    void set_state(PeripheralState state) { state_ = state; }
    void set_services(std::optional<ServiceList> services) { services_ = std::move(services); }

private:
    BluetoothUUID identifier_;
    std::optional<std::string> name_;
    PeripheralState state_ = PeripheralState::disconnected;
    std::optional<ServiceList> services_;
    std::weak_ptr<PeripheralDelegate> delegate_;
    Tag tag_;
};

}  // namespace platform
