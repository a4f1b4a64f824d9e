/*
 * Turns each central-manager and peripheral callback into one short text line appended to events,
 * so tests can compare what happened using ElementsAre. Peripherals are named by label and errors
 * are rendered by error_text. Discovery also keeps the peripheral object and its advertisement
 * data for later use by tests. The disconnection callback is the only one that hands control back
 * to the test: it calls on_disconnect after writing its line. take hands out the lines gathered so
 * far and starts a fresh list.
 */
#include "tests/platform/simulated/bluetooth/bluetooth_recorder.h"

#include <utility>

namespace testing_support {

// Takes the tail of the UUID string: for 6A1F0000-0000-4000-8000-00000000A001 this gives A001.
std::string BluetoothRecorder::label(const platform::Peripheral& peripheral) {
    const auto& id = peripheral.identifier().UUIDString();
    return id.substr(id.size() - 4);
}

// A null error adds nothing; otherwise the line gains " error: " and the description, giving lines
// such as "failed A001 error: ...".
std::string BluetoothRecorder::error_text(const platform::BluetoothErrorPtr& error) {
    return error ? " error: " + error->localizedDescription() : "";
}

// Written as "state " plus the platform text of the state, for example "state powered on".
void BluetoothRecorder::centralManagerDidUpdateState(platform::CentralManager& central) {
    events.push_back("state " + platform::to_string(central.state()));
}

void BluetoothRecorder::centralManager_didDiscoverPeripheral_advertisementData_RSSI(
    platform::CentralManager&, const std::shared_ptr<platform::Peripheral>& peripheral,
    const platform::AdvertisementData& advertisement_data, int rssi) {
    // Each delivered report, including duplicates, adds one line and one entry to each of
    // discovered and advertisements, so those two lists stay the same length and match index for
    // index.
    events.push_back("report " + label(*peripheral) + " " + std::to_string(rssi));
    discovered.push_back(peripheral);
    advertisements.push_back(advertisement_data);
}

void BluetoothRecorder::centralManager_didConnectPeripheral(platform::CentralManager&,
                                                            const std::shared_ptr<platform::Peripheral>& peripheral) {
    events.push_back("connected " + label(*peripheral));
}

void BluetoothRecorder::centralManager_didFailToConnectPeripheral_error(
    platform::CentralManager&, const std::shared_ptr<platform::Peripheral>& peripheral,
    const platform::BluetoothErrorPtr& error) {
    events.push_back("failed " + label(*peripheral) + error_text(error));
}

void BluetoothRecorder::centralManager_didDisconnectPeripheral_error(
    platform::CentralManager& central, const std::shared_ptr<platform::Peripheral>& peripheral,
    const platform::BluetoothErrorPtr& error) {
    // The line is written before the hook runs, so a reconnect made from inside the hook is
    // recorded after the disconnection.
    events.push_back("disconnected " + label(*peripheral) + error_text(error));
    if (on_disconnect) on_disconnect(central, peripheral);
}

void BluetoothRecorder::peripheral_didDiscoverServices(const std::shared_ptr<platform::Peripheral>& peripheral,
                                                       const platform::BluetoothErrorPtr& error) {
    std::string line = "services " + label(*peripheral);
    // Appended in steps: GCC 12 at -O3 warns falsely (-Wrestrict) about
    // a literal put in front of a temporary string.
    if (peripheral->services()) line.append(" ").append(platform::Service::description(*peripheral->services()));
    events.push_back(line + error_text(error));
}

void BluetoothRecorder::peripheral_didDiscoverCharacteristicsForService_error(
    const std::shared_ptr<platform::Peripheral>& peripheral, const std::shared_ptr<platform::Service>& service,
    const platform::BluetoothErrorPtr& error) {
    std::string line = "characteristics " + label(*peripheral);
    // Only the number of characteristics is written; an absent list leaves the count out.
    if (service->characteristics()) line.append(" ").append(std::to_string(service->characteristics()->size()));
    events.push_back(line + error_text(error));
}

void BluetoothRecorder::peripheral_didUpdateValueForCharacteristic_error(
    const std::shared_ptr<platform::Peripheral>& peripheral,
    const std::shared_ptr<platform::Characteristic>& characteristic, const platform::BluetoothErrorPtr& error) {
    const auto& value = characteristic->value();
    // The characteristic is named by the first four characters of its UUID string, and an absent
    // value prints as (none).
    events.push_back("value " + label(*peripheral) + " " + characteristic->UUID().UUIDString().substr(0, 4) + " " +
                     (value ? platform::hex_description(*value) : "(none)") + error_text(error));
}

void BluetoothRecorder::peripheral_didUpdateNotificationStateForCharacteristic_error(
    const std::shared_ptr<platform::Peripheral>& peripheral,
    const std::shared_ptr<platform::Characteristic>& characteristic, const platform::BluetoothErrorPtr& error) {
    // isNotifying is read after the update, so a refused subscription shows as off.
    events.push_back("notifying " + label(*peripheral) + " " + characteristic->UUID().UUIDString().substr(0, 4) + " " +
                     (characteristic->isNotifying() ? "on" : "off") + error_text(error));
}

std::vector<std::string> BluetoothRecorder::take() {
    // Swaps in an empty list; discovered and advertisements are kept.
    return std::exchange(events, {});
}

}  // namespace testing_support
