/*
 * Declares the recording delegate that tests give to a central manager and to its peripherals. It
 * holds the lines it has written, every discovered peripheral with its advertisement, and an
 * optional hook for disconnections. Tests read and change these public fields directly.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bluetooth/central_manager.h"

namespace testing_support {

// Delegate of a central manager and of its peripherals that writes down, as
// short lines, what it is told.
class BluetoothRecorder : public platform::CentralManagerDelegate,
                          public platform::PeripheralDelegate,
                          public std::enable_shared_from_this<BluetoothRecorder> {
public:
    // The last four characters of an identifier, enough to tell test devices apart.
    static std::string label(const platform::Peripheral& peripheral);

    // Each override below appends exactly one line to events and does nothing else, with two
    // exceptions: discovery also fills discovered and advertisements, and disconnection also runs
    // on_disconnect.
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

    // Returns the lines written so far and forgets them.
    std::vector<std::string> take();

    // Lines in arrival order; only take empties this list.
    std::vector<std::string> events;
    // One entry per report, in order. The same peripheral object appears again when one identifier
    // is reported twice, so back() is always the device heard most recently.
    std::vector<std::shared_ptr<platform::Peripheral>> discovered;
    // Advertisement data of each report, at the same index as its peripheral in discovered.
    std::vector<platform::AdvertisementData> advertisements;
    // Runs inside the disconnection callback, after it is written down.
    std::function<void(platform::CentralManager&, const std::shared_ptr<platform::Peripheral>&)> on_disconnect;

private:
    // Empty for a null error; otherwise a leading space, "error:" and the description, ready to be
    // appended to a line.
    static std::string error_text(const platform::BluetoothErrorPtr& error);
};

}  // namespace testing_support
