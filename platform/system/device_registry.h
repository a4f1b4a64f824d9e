#pragma once

#include <memory>
#include <string>

#include "platform/runtime/facility.h"
#include "platform/system/device_registry_entry.h"

namespace platform {

// The system's registry of devices, whose entries are found by path; the
// display is woken by setting a property of its entry.
class DeviceRegistry : public Facility<DeviceRegistry> {
public:
    static constexpr const char* kFacilityName = "device registry";

    virtual ~DeviceRegistry() = default;

    // The entry at `path`, or null when there is none.
    virtual std::shared_ptr<DeviceRegistryEntry> entry_from_path(const std::string& path) = 0;
};

}  // namespace platform
