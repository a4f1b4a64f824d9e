#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/bluetooth/bluetooth_types.h"
#include "platform/bluetooth/central_manager_delegate.h"
#include "platform/bluetooth/peripheral.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/value.h"

namespace platform {

// The BLE central role. A new manager reports its first state to its delegate
// shortly after creation; it scans and connects only while powered on.
// Delegate callbacks, its own and those of its peripherals, come on the queue
// it was created for.
class CentralManager {
public:
    using Factory = std::function<std::shared_ptr<CentralManager>(std::weak_ptr<CentralManagerDelegate> delegate,
                                                                  std::shared_ptr<DispatchQueue> queue)>;

    static constexpr const char* kFacilityName = "Bluetooth central manager";
    // An option of connectPeripheral_options (a boolean): the request goes
    // before the others waiting, where a backend has to hold some back.
    static constexpr const char* kConnectOptionFirst = "connect first";

    // A manager of the installed backend; throws std::logic_error when no
    // factory is installed. A null queue means the main queue.
    static std::shared_ptr<CentralManager> create(std::weak_ptr<CentralManagerDelegate> delegate,
                                                  std::shared_ptr<DispatchQueue> queue = nullptr);
    // Replaces the backend's factory for managers created from now on and
    // returns the previous one; an empty factory uninstalls the backend.
    static Factory install_factory(Factory factory);

    virtual ~CentralManager() = default;
    CentralManager(const CentralManager&) = delete;
    CentralManager& operator=(const CentralManager&) = delete;

    CentralManagerState state() const { return state_; }
    std::weak_ptr<CentralManagerDelegate> delegate() const { return delegate_; }
    void set_delegate(std::weak_ptr<CentralManagerDelegate> delegate) { delegate_ = std::move(delegate); }

    virtual bool isScanning() const = 0;
    // None for `services` scans for every advertising peripheral.
    virtual void scanForPeripheralsWithServices_options(std::optional<std::vector<BluetoothUUID>> services,
                                                        ScanOptions options) = 0;
    virtual void connectPeripheral_options(const std::shared_ptr<Peripheral>& peripheral,
                                           std::optional<OptionMap> options = std::nullopt) = 0;
    virtual void cancelPeripheralConnection(const std::shared_ptr<Peripheral>& peripheral) = 0;

protected:
    explicit CentralManager(std::weak_ptr<CentralManagerDelegate> delegate) : delegate_(std::move(delegate)) {}
    void set_state(CentralManagerState state) { state_ = state; }

private:
    CentralManagerState state_ = CentralManagerState::unknown;
    std::weak_ptr<CentralManagerDelegate> delegate_;
};

}  // namespace platform
