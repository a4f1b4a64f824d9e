/*
 * Makes a new entry object on each lookup, holding a copy of that path's setter and the shared
 * count, which it raises when made and lowers when destroyed, so entries_held reads the entries
 * still alive. Copying is deleted so the count stays balanced.
 */
#include "platform/simulated/system/simulated_device_registry.h"

namespace platform {
namespace {

class SimulatedEntry : public DeviceRegistryEntry {
public:
    SimulatedEntry(SimulatedDeviceRegistry::PropertySetter setter, std::shared_ptr<std::size_t> held)
        : setter_(std::move(setter)), held_(std::move(held)) {
        ++*held_;
    }
    ~SimulatedEntry() override { --*held_; }
    SimulatedEntry(const SimulatedEntry&) = delete;
    SimulatedEntry& operator=(const SimulatedEntry&) = delete;

    // An entry added with an empty setter refuses every property.
    bool set_property(const std::string& key, const Value& value) override { return setter_ && setter_(key, value); }

private:
    SimulatedDeviceRegistry::PropertySetter setter_;
    std::shared_ptr<std::size_t> held_;
};

}  // namespace

std::shared_ptr<DeviceRegistryEntry> SimulatedDeviceRegistry::entry_from_path(const std::string& path) {
    auto it = entries_.find(path);
    if (it == entries_.end()) return nullptr;
    return std::make_shared<SimulatedEntry>(it->second, held_);
}

}  // namespace platform
