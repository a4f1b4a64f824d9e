#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/system/device_registry.h"

namespace platform {

// The device entries of the simulated system. Each answers property changes
// through a setter of its own; the registry counts the entries that callers
// looked up and have not released yet.
class SimulatedDeviceRegistry : public DeviceRegistry {
public:
    using PropertySetter = std::function<bool(const std::string& key, const Value& value)>;

    std::shared_ptr<DeviceRegistryEntry> entry_from_path(const std::string& path) override;

    void add_entry(const std::string& path, PropertySetter setter) { entries_[path] = std::move(setter); }
    void remove_entry(const std::string& path) { entries_.erase(path); }
    bool has_entry(const std::string& path) const { return entries_.count(path) != 0; }

    std::size_t entries_held() const { return *held_; }

private:
    std::map<std::string, PropertySetter> entries_;
    std::shared_ptr<std::size_t> held_ = std::make_shared<std::size_t>(0);
};

}  // namespace platform
