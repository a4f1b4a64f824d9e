#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/bluetooth/central_manager.h"
#include "platform/bluetooth/delegate_call.h"
#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"
#include "platform/simulated/bluetooth/simulated_peripheral.h"

namespace platform {

// A central manager on the simulated radio. It hands out one peripheral
// object per identifier and keeps it for its own lifetime.
class SimulatedCentralManager : public CentralManager, public std::enable_shared_from_this<SimulatedCentralManager> {
public:
    // Delivers on the main queue only; another queue is refused with
    // std::invalid_argument.
    static std::shared_ptr<SimulatedCentralManager> create(std::shared_ptr<SimulatedBluetoothWorld> world,
                                                           std::weak_ptr<CentralManagerDelegate> delegate,
                                                           std::shared_ptr<DispatchQueue> queue = nullptr);

    bool isScanning() const override { return scanning_; }
    void scanForPeripheralsWithServices_options(std::optional<std::vector<BluetoothUUID>> services,
                                                ScanOptions options) override;
    void connectPeripheral_options(const std::shared_ptr<Peripheral>& peripheral,
                                   std::optional<OptionMap> options = std::nullopt) override;
    void cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral) override;

    // What the latest scan asked for.
    const std::optional<std::vector<BluetoothUUID>>& scan_services() const { return scan_services_; }
    const ScanOptions& scan_options() const { return scan_options_; }
    // The peripheral object handed out for this identifier, if any.
    std::shared_ptr<SimulatedPeripheral> peripheral(const BluetoothUUID& identifier) const;
    SimulatedBluetoothWorld& world() { return *world_; }

    // Reports the state in force again, after the answer delay, as a central
    // just made reports its first: for a program that starts using a central
    // made before it. Skipped when a change has been reported meanwhile.
    void announce_state();

    // World side.
    void power_changed(CentralManagerState state);
    void advertisement(const SimulatedDevice& device, int rssi);
    void value_changed(const BluetoothUUID& identifier, const BluetoothUUID& characteristic);
    void link_lost(const BluetoothUUID& identifier, const BluetoothErrorPtr& error);
    void device_in_range(const BluetoothUUID& identifier);

    // Peripheral side: runs the work after the world's answer delay on the
    // main queue, unless this manager is gone by then.
    void answer_later(std::function<void()> work);
    // Runs a delegate callback; an exception it throws is reported, not passed on.
    template <class Callback>
    void deliver(Callback&& callback) {
        call_delegate(delegate(), std::forward<Callback>(callback), "bluetooth central delegate");
    }

    struct Private {};
    SimulatedCentralManager(Private, std::shared_ptr<SimulatedBluetoothWorld> world,
                            std::weak_ptr<CentralManagerDelegate> delegate);

private:
    std::shared_ptr<SimulatedPeripheral> own(const std::shared_ptr<Peripheral>& peripheral) const;
    void start_connecting(const std::shared_ptr<SimulatedPeripheral>& peripheral);
    void attempt_connection(const std::shared_ptr<SimulatedPeripheral>& peripheral, std::uint64_t generation);

    std::shared_ptr<SimulatedBluetoothWorld> world_;
    bool initial_state_reported_ = false;
    // Counts the power changes reported, so that an announcement knows
    // whether one came before it.
    std::uint64_t power_changes_ = 0;
    bool scanning_ = false;
    std::optional<std::vector<BluetoothUUID>> scan_services_;
    ScanOptions scan_options_;
    std::set<BluetoothUUID> seen_in_scan_;
    std::map<BluetoothUUID, std::shared_ptr<SimulatedPeripheral>> peripherals_;
    // Connection requests waiting for their device to come into range.
    std::set<BluetoothUUID> waiting_for_range_;
};

}  // namespace platform
