#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/bluetooth/delegate_call.h"
#include "platform/bluetooth/peripheral.h"
#include "platform/simulated/bluetooth/simulated_device.h"

namespace platform {

class SimulatedCentralManager;

// A peripheral object of a simulated central manager. Every change of its
// connection state starts a new generation; answers computed for an older
// generation are dropped.
class SimulatedPeripheral : public Peripheral, public std::enable_shared_from_this<SimulatedPeripheral> {
public:
    SimulatedPeripheral(std::weak_ptr<SimulatedCentralManager> central, BluetoothUUID identifier,
                        std::optional<std::string> name);

    void discoverServices(std::optional<UUIDList> uuids) override;
    void discoverCharacteristics_forService(std::optional<UUIDList> uuids,
                                            const std::shared_ptr<Service>& service) override;
    void readValueForCharacteristic(const std::shared_ptr<Characteristic>& characteristic) override;
    void setNotifyValue_forCharacteristic(bool enabled, const std::shared_ptr<Characteristic>& characteristic) override;

    // Central side.
    std::uint64_t generation() const { return generation_; }
    const std::weak_ptr<SimulatedCentralManager>& central() const { return central_; }
    void change_state(PeripheralState state);
    // A connection asked for while the link was still being cancelled.
    bool reconnect_pending = false;
    // Stores a newly notified value in every subscribed characteristic with
    // this UUID and returns them.
    std::vector<std::shared_ptr<Characteristic>> take_notification(const BluetoothUUID& uuid,
                                                                   const std::optional<BluetoothData>& value);
    // Runs a delegate callback; an exception it throws is reported, not passed on.
    template <class Callback>
    void deliver(Callback&& callback) {
        call_delegate(delegate(), std::forward<Callback>(callback), "bluetooth peripheral delegate");
    }
    // The latest advertisement heard, handed to the delegate with the report.
    AdvertisementData last_advertisement;

private:
    struct KnownService {
        std::shared_ptr<Service> service;
        std::vector<std::shared_ptr<Characteristic>> characteristics;
    };

    // The manager and the device to answer from, if this generation still holds.
    bool answerable(std::uint64_t generation, std::shared_ptr<SimulatedCentralManager>& central,
                    SimulatedDevice*& device) const;
    // Schedules the work, if connected, for the current generation.
    void when_connected(std::function<void(SimulatedDevice& device)> work);
    // Counts a request the device received (only while connected).
    void count(int SimulatedDevice::Counters::*counter);
    KnownService& known_service(const BluetoothUUID& uuid);
    KnownService& owner_of(const std::shared_ptr<Service>& service);
    KnownService& owner_of(const std::shared_ptr<Characteristic>& characteristic);

    std::weak_ptr<SimulatedCentralManager> central_;
    std::uint64_t generation_ = 0;
    // The same service and characteristic objects are handed out again on
    // every discovery, as long as this peripheral object lives.
    std::deque<KnownService> known_;
};

}  // namespace platform
