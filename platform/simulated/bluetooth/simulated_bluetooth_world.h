#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bluetooth/bluetooth_types.h"
#include "platform/simulated/bluetooth/simulated_device.h"

namespace platform {

class SimulatedCentralManager;

// The simulated radio: the devices within reach, the controller's power, and
// every central manager created on it. Tests and the simulator script it.
//
// Timing: what a script does (a report, a power change, a new value, a
// dropped link) reaches the centrals before the call returns; what a central
// asks (connect, cancel, discoveries, reads, notifications) is answered
// later, after answer_delay() virtual seconds, on the main queue.
//
// Main thread only.
class SimulatedBluetoothWorld : public std::enable_shared_from_this<SimulatedBluetoothWorld> {
public:
    static constexpr double kDefaultAnswerDelay = 0.05;
    static constexpr const char* kLinkLostText = "The connection has timed out unexpectedly.";

    // The installed world; a powered-on, empty one when none was installed.
    static SimulatedBluetoothWorld& shared();
    static std::shared_ptr<SimulatedBluetoothWorld> shared_pointer();
    // Installs a world for central managers created from now on and returns
    // the one it replaced.
    static std::shared_ptr<SimulatedBluetoothWorld> install(std::shared_ptr<SimulatedBluetoothWorld> world);

    SimulatedBluetoothWorld() = default;
    SimulatedBluetoothWorld(const SimulatedBluetoothWorld&) = delete;
    SimulatedBluetoothWorld& operator=(const SimulatedBluetoothWorld&) = delete;

    CentralManagerState power() const { return power_; }
    // Every central reports the new state; leaving powered-on stops their
    // scans and drops their connections without disconnection callbacks.
    void set_power(CentralManagerState state);

    double answer_delay() const { return answer_delay_; }
    // Refuses a negative delay with std::invalid_argument.
    void set_answer_delay(double seconds);

    // A phone running the companion app: it advertises and serves the
    // companion service with name, unique identifier and battery values.
    SimulatedDevice& phone(std::string_view identifier, std::string_view name, std::string_view unique_id,
                           std::string_view charge_text);
    // A device without the companion service (it serves the standard battery
    // service only).
    SimulatedDevice& device(std::string_view identifier, std::optional<std::string> name = std::nullopt);
    // The same device showing up under a second identifier.
    SimulatedDevice& copy_device(std::string_view from, std::string_view to);
    // Adds a device built by the caller. An identifier already in use is
    // refused with std::invalid_argument, as is anything that is not a UUID.
    SimulatedDevice& add(SimulatedDevice device);

    SimulatedDevice* find(const BluetoothUUID& identifier);
    SimulatedDevice* find(std::string_view identifier);
    // Unknown identifiers are refused with std::invalid_argument.
    SimulatedDevice& at(std::string_view identifier);
    std::size_t device_count() const { return devices_.size(); }

    // An advertisement report with this RSSI (dBm), heard by every scanning
    // central. Refused for a device out of range.
    void report(std::string_view identifier, int rssi);
    void report(const BluetoothUUID& identifier, int rssi);
    // Stores a value; subscribed centrals are notified of it.
    void set_value(std::string_view identifier, std::string_view characteristic, std::optional<BluetoothData> value);
    // The battery value as the companion app serves it: decimal text.
    void set_battery(std::string_view identifier, std::string_view text);
    // The device drops its links: connected centrals are told, with an error.
    void disconnect(std::string_view identifier, std::string description = kLinkLostText);
    // Out of range the device drops its links and is not heard; back in range
    // it takes the connection requests that waited for it.
    void set_in_range(std::string_view identifier, bool in_range);
    // The device leaves for good (its links drop first).
    void remove(std::string_view identifier);

    // The live central managers created on this world, oldest first.
    std::vector<std::shared_ptr<SimulatedCentralManager>> centrals();

    // Backend side.
    void attach(const std::shared_ptr<SimulatedCentralManager>& central);

private:
    CentralManagerState power_ = CentralManagerState::powered_on;
    double answer_delay_ = kDefaultAnswerDelay;
    std::map<BluetoothUUID, SimulatedDevice> devices_;
    std::vector<std::weak_ptr<SimulatedCentralManager>> centrals_;
};

}  // namespace platform
