// The optional delegate callbacks do nothing unless overridden.
#include "platform/bluetooth/central_manager_delegate.h"
#include "platform/bluetooth/peripheral_delegate.h"

namespace platform {

// Parameters go unnamed because no default reads them, which avoids unused-parameter warnings.
void CentralManagerDelegate::centralManager_didDiscoverPeripheral_advertisementData_RSSI(
    CentralManager&, const std::shared_ptr<Peripheral>&, const AdvertisementData&, int) {}
// Without an override a delegate is not told of connections.
void CentralManagerDelegate::centralManager_didConnectPeripheral(CentralManager&, const std::shared_ptr<Peripheral>&) {}
// The failure and disconnect defaults drop the error as well, so a delegate that needs its text
// must override them.
void CentralManagerDelegate::centralManager_didFailToConnectPeripheral_error(CentralManager&,
                                                                             const std::shared_ptr<Peripheral>&,
                                                                             const BluetoothErrorPtr&) {}
void CentralManagerDelegate::centralManager_didDisconnectPeripheral_error(CentralManager&,
                                                                          const std::shared_ptr<Peripheral>&,
                                                                          const BluetoothErrorPtr&) {}

// The peripheral defaults ignore errors too; without an override, discovered services are seen
// only through the peripheral's services().
void PeripheralDelegate::peripheral_didDiscoverServices(const std::shared_ptr<Peripheral>&, const BluetoothErrorPtr&) {}
void PeripheralDelegate::peripheral_didDiscoverCharacteristicsForService_error(const std::shared_ptr<Peripheral>&,
                                                                               const std::shared_ptr<Service>&,
                                                                               const BluetoothErrorPtr&) {}
// Without an override, an updated value is still kept on the characteristic by the backend and can
// be read through value().
void PeripheralDelegate::peripheral_didUpdateValueForCharacteristic_error(const std::shared_ptr<Peripheral>&,
                                                                          const std::shared_ptr<Characteristic>&,
                                                                          const BluetoothErrorPtr&) {}
// Likewise the notification state stays readable through isNotifying().
void PeripheralDelegate::peripheral_didUpdateNotificationStateForCharacteristic_error(
    const std::shared_ptr<Peripheral>&, const std::shared_ptr<Characteristic>&, const BluetoothErrorPtr&) {}

}  // namespace platform
