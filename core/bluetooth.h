#pragma once

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/device_records.h"
#include "core/ios_device.h"
#include "core/timer_manager.h"
#include "platform/bluetooth/central_manager.h"
#include "platform/runtime/value.h"

class BluetoothTestAccess;

// The BLE central: scans for every advertising peripheral, keeps one record
// per peripheral it has seen, connects to each (again at once after every
// disconnection), reads the companion app's name and unique identifier,
// subscribes to the battery charge and refreshes it every 5 seconds. When the
// same phone shows up under a second peripheral identifier, only its newest
// record stays.
//
// One instance per process, created on the first class-level call. Main
// thread only; everything it learns is posted on the default notification
// centre, with the record (std::shared_ptr<IOSDevice>) as object where there
// is one.
class Bluetooth : public platform::CentralManagerDelegate,
                  public platform::PeripheralDelegate,
                  public std::enable_shared_from_this<Bluetooth> {
public:
    using DeviceList = std::vector<std::shared_ptr<IOSDevice>>;

    static inline const std::string DidDetectBluetoothUnsupported = "BluetoothDidDetectBluetoothUnsupported";
    static inline const std::string DidDetectBluetoothPoweredOff = "BluetoothDidDetectBluetoothPoweredOff";
    static inline const std::string DidStartScanningNotification = "BluetoothDidStartScanningNotification";
    static inline const std::string DidFindDeviceNotification = "BluetoothDidFindDeviceNotification";
    static inline const std::string DidUpdateRSSIForDeviceNotification = "BluetoothDidUpdateRSSIForDeviceNotification";
    static inline const std::string DidUpdateNameForDeviceNotification = "BluetoothDidUpdateNameForDeviceNotification";
    static inline const std::string DidUpdateUniqueIDForDeviceNotification =
        "BluetoothDidUpdateUniqueIDForDeviceNotification";
    static inline const std::string DidDeleteDuplicatesNotification = "BluetoothDidDeleteDuplicatesNotification";
    static inline const std::string DidUpdateChargeForDeviceNotification =
        "BluetoothDidUpdateChargeForDeviceNotification";

    // The records whose name and unique identifier have both been read.
    static DeviceList valid_devices();
    // Connects the record's peripheral when it is disconnected.
    static void connect_device(const std::shared_ptr<IOSDevice>& device);
    // Forgets every record; connections stay open.
    static void clear_devices();
    // The records that the latest duplicate check removed.
    static DeviceList duplicates();

    ~Bluetooth() override;
    Bluetooth(const Bluetooth&) = delete;
    Bluetooth& operator=(const Bluetooth&) = delete;

    // Every peripheral seen, in order of first sighting.
    const DeviceList& devices() const { return records_.devices(); }
    // The running 5-second battery refresh, if any.
    const TimerManager::Handle& battery_timer() const { return battery_timer_; }

    void centralManagerDidUpdateState(platform::CentralManager& central) override;
    void centralManager_didDiscoverPeripheral_advertisementData_RSSI(
        platform::CentralManager& central, const std::shared_ptr<platform::Peripheral>& peripheral,
        const platform::AdvertisementData& advertisement_data, int rssi) override;
    void centralManager_didConnectPeripheral(platform::CentralManager& central,
                                             const std::shared_ptr<platform::Peripheral>& peripheral) override;
    void centralManager_didFailToConnectPeripheral_error(platform::CentralManager& central,
                                                         const std::shared_ptr<platform::Peripheral>& peripheral,
                                                         const platform::BluetoothErrorPtr& error) override;
    void centralManager_didDisconnectPeripheral_error(platform::CentralManager& central,
                                                      const std::shared_ptr<platform::Peripheral>& peripheral,
                                                      const platform::BluetoothErrorPtr& error) override;
    void peripheral_didDiscoverServices(const std::shared_ptr<platform::Peripheral>& peripheral,
                                        const platform::BluetoothErrorPtr& error) override;
    void peripheral_didDiscoverCharacteristicsForService_error(const std::shared_ptr<platform::Peripheral>& peripheral,
                                                               const std::shared_ptr<platform::Service>& service,
                                                               const platform::BluetoothErrorPtr& error) override;
    void peripheral_didUpdateValueForCharacteristic_error(
        const std::shared_ptr<platform::Peripheral>& peripheral,
        const std::shared_ptr<platform::Characteristic>& characteristic,
        const platform::BluetoothErrorPtr& error) override;
    void peripheral_didUpdateNotificationStateForCharacteristic_error(
        const std::shared_ptr<platform::Peripheral>& peripheral,
        const std::shared_ptr<platform::Characteristic>& characteristic,
        const platform::BluetoothErrorPtr& error) override;

private:
    friend class BluetoothTestAccess;

    Bluetooth() = default;

    // The once-only instance, created (with its central manager) on first use.
    static Bluetooth& _shared();
    static std::shared_ptr<Bluetooth>& _instance_slot();

    DeviceList _valid_devices() const;
    void _connect_device(const std::shared_ptr<IOSDevice>& device);
    void _setup_central();
    void _send_notification(const std::string& name, std::any object = {},
                            std::map<std::string, platform::Value> user_info = {});
    std::shared_ptr<IOSDevice> _existing_device_from_peripheral(const platform::Peripheral& peripheral) const;
    void _check_duplicate_devices(const std::shared_ptr<IOSDevice>& device);
    void _clear_devices();
    void _run_battery_timer();
    void _stop_battery_timer();
    // One tick of the battery refresh.
    void _refresh_batteries();
    // Connects a record's peripheral; the linked phone's request goes first.
    void _connect(platform::CentralManager& central, const std::shared_ptr<platform::Peripheral>& peripheral);
    // After its own cancel of a peripheral without the companion service,
    // the central connects it again after these delays, one per consecutive
    // cancel (the last repeats): at once the first time, as a phone whose
    // app starts a moment later needs, then less and less often, so a
    // keyboard or a watch nearby is not asked again and again at full speed.
    static constexpr double kNoServiceReconnectDelays[] = {0, 1, 2, 4, 8, 16, 32, 60};
    void _reconnect_after_cancel(const std::shared_ptr<platform::Peripheral>& peripheral);

    std::shared_ptr<platform::CentralManager> central_;
    DeviceRecords records_{DidUpdateRSSIForDeviceNotification};
    DeviceList duplicates_;
    TimerManager::Handle battery_timer_;
    // Peripheral identifier -> consecutive cancels for want of the service,
    // and whether the disconnection to come is that cancel's.
    struct NoServiceCancels {
        int count = 0;
        bool awaiting_disconnect = false;
        TimerManager::Handle reconnect_timer;
    };
    std::map<std::string, NoServiceCancels> no_service_cancels_;
};
