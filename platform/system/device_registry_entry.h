#pragma once

#include <string>

#include "platform/runtime/value.h"

namespace platform {

// One entry of the system's device registry, held for as long as the caller
// keeps it; dropping it releases it.
class DeviceRegistryEntry {
public:
    virtual ~DeviceRegistryEntry() = default;

    // Sets a property of the entry; false when the entry refuses it.
    virtual bool set_property(const std::string& key, const Value& value) = 0;
};

}  // namespace platform
