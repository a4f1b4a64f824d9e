#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/bluetooth/peripheral.h"
#include "platform/linux/bluetooth/bluez_clock_timer.h"

namespace platform {

class BluezCentralManager;

// A BlueZ device (org.bluez.Device1) as one central manager sees it. Services
// and characteristics come from BlueZ's GATT objects under the device once
// BlueZ has resolved them; reads and notifications go to those objects.
class BluezPeripheral : public Peripheral, public std::enable_shared_from_this<BluezPeripheral> {
public:
    BluezPeripheral(std::weak_ptr<BluezCentralManager> central, QString path, BluetoothUUID identifier,
                    std::optional<std::string> name);

    const QString& path() const { return path_; }
    std::weak_ptr<BluezCentralManager> central() const { return central_; }

    void discoverServices(std::optional<UUIDList> uuids) override;
    void discoverCharacteristics_forService(std::optional<UUIDList> uuids,
                                            const std::shared_ptr<Service>& service) override;
    void readValueForCharacteristic(const std::shared_ptr<Characteristic>& characteristic) override;
    void setNotifyValue_forCharacteristic(bool enabled, const std::shared_ptr<Characteristic>& characteristic) override;

    // Central side.
    // Every change of the link starts a new generation: answers that belong
    // to an earlier one are dropped.
    void change_state(PeripheralState state);
    std::uint64_t generation() const { return generation_; }
    // Set by a connection request made while disconnecting.
    bool reconnect_pending = false;
    // The link was up (made by another program) before this central asked
    // for it: cancelling only ends this central's use of it.
    bool foreign_link = false;

    // A connection request under way (the peripheral is connecting). BlueZ
    // gives up an LE connection within seconds; the request waits for the
    // device and asks again until the central gives it up.
    struct ConnectRequest {
        bool first = false;        // asked to go before the others waiting
        bool in_flight = false;    // a Connect call awaits its answer
        bool heard = false;        // the device advertised since the last attempt
        bool backing_off = false;  // waiting out the delay after a failure
        bool foreign = false;      // the link was up when the call went out
        int failures = 0;
        BluetoothErrorPtr last_error;
        BluezClockTimer retry_timer;
        BluezClockTimer silence_timer;
    };
    std::optional<ConnectRequest> request;

    // BlueZ has resolved the device's services.
    void services_resolved();
    // The Value of a GATT characteristic object under this device changed.
    void value_changed(const QString& characteristic_path, const BluetoothData& value);

private:
    struct KnownCharacteristic {
        std::shared_ptr<Characteristic> object;
        QString path;
        int reads_pending = 0;
        // BlueZ signals the value a read brought as a change of Value just
        // before the read's reply; the latest change seen while a read is
        // under way is held here until the reply tells whether it was that.
        std::optional<BluetoothData> held_change;
    };
    struct KnownService {
        std::shared_ptr<Service> object;
        QString path;
        std::map<BluetoothUUID, KnownCharacteristic> characteristics;
    };

    KnownService& owner_of(const std::shared_ptr<Service>& service);
    KnownCharacteristic& owner_of(const std::shared_ptr<Characteristic>& characteristic);
    void answer_services();
    // Hands a notified value to the delegate.
    void notified(KnownCharacteristic& known, const BluetoothData& value);
    template <class Callback>
    void deliver(Callback&& callback);
    // Runs `work` later, if the link is still the one of this moment.
    void when_connected(std::function<void(BluezCentralManager& central)> work);

    std::weak_ptr<BluezCentralManager> central_;
    QString path_;
    std::uint64_t generation_ = 0;
    // The filter of a service discovery waiting for BlueZ to resolve services.
    std::optional<std::optional<UUIDList>> pending_discovery_;
    std::map<BluetoothUUID, KnownService> known_;
    // The characteristics by object path, for the Value changes BlueZ signals.
    QHash<QString, KnownCharacteristic*> by_path_;
};

}  // namespace platform
