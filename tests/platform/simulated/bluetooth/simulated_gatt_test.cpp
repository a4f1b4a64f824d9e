/*
 * Tests of the simulated GATT layer: service and characteristic discovery, reads, notifications,
 * raw values, errors set on a device, dropped links, and one device copied under a second
 * identifier. Each test adds devices to the world and drives a peripheral through the fixture's
 * helpers. It then compares the recorder's lines and the device counters with the expected
 * results.
 */
#include "tests/platform/simulated/bluetooth/simulated_bluetooth_fixture.h"

namespace simulated_bluetooth_testing {
namespace {

TEST_F(SimulatedBluetoothTest, APhoneServesTheCompanionServiceWithItsValues) {
    start_scanning();
    world().phone(kPhone, "Ann's phone", "uid-1", "80");
    auto peripheral = connect(kPhone);
    // Services stay absent, not merely empty, until discovery is requested.
    EXPECT_FALSE(peripheral->services().has_value());

    peripheral->discoverServices(std::vector{uuid(CompanionPhoneProfile::service)});
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("services A001 [<Service UUID=B4D730BF-BF76-490F-B6E3-67907981AF8D>]"));
    auto service = peripheral->services()->front();
    peripheral->discoverCharacteristics_forService(std::nullopt, service);
    advance(0.1);
    // Unfiltered characteristic discovery yields three characteristics, checked below in the order
    // name, id, battery.
    EXPECT_THAT(recorder().take(), ElementsAre("characteristics A001 3"));
    const auto& list = *service->characteristics();
    EXPECT_EQ(list[0]->UUID().UUIDString(), CompanionPhoneProfile::name_characteristic);
    EXPECT_EQ(list[1]->UUID().UUIDString(), CompanionPhoneProfile::id_characteristic);
    EXPECT_EQ(list[2]->UUID().UUIDString(), CompanionPhoneProfile::battery_characteristic);

    // All three requests go out before any time passes, and their answers come back in the order
    // they were made.
    peripheral->readValueForCharacteristic(list[0]);
    peripheral->readValueForCharacteristic(list[1]);
    peripheral->setNotifyValue_forCharacteristic(true, list[2]);
    advance(0.1);
    EXPECT_THAT(recorder().take(),
                ElementsAre("value A001 BA97 " + platform::hex_description(platform::bluetooth_data("Ann's phone")),
                            "value A001 1764 <7569642d31>", "notifying A001 D7C7 on"));

    // The battery has a subscriber, so the change arrives as a value line without advancing time;
    // the explicit read below then returns the same bytes.
    world().set_battery(kPhone, "79");
    EXPECT_THAT(recorder().take(), ElementsAre("value A001 D7C7 <3739>")) << "subscribers hear new values at once";
    peripheral->readValueForCharacteristic(list[2]);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("value A001 D7C7 <3739>"));
    // reads is 3: the name read, the id read and the one explicit battery read. The subscription
    // counts only under notify_requests.
    const auto& counters = world().at(kPhone).counters;
    EXPECT_EQ(counters.service_discoveries, 1);
    EXPECT_EQ(counters.characteristic_discoveries, 1);
    EXPECT_EQ(counters.reads, 3);
    EXPECT_EQ(counters.notify_requests, 1);

    peripheral->discoverServices(std::nullopt);
    advance(0.1);
    EXPECT_EQ(peripheral->services()->front(), service) << "discovery hands out the same objects again";
}

TEST_F(SimulatedBluetoothTest, ValuesAreRawBytesAndMayBeAbsentOrNotUtf8) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = discover(kPhone);
    auto name = characteristic(*peripheral, CompanionPhoneProfile::name_characteristic);

    // Bytes that are not valid UTF-8 are stored and read back exactly as they are.
    world().set_value(kPhone, CompanionPhoneProfile::name_characteristic, platform::BluetoothData{0xFF, 0xFE});
    EXPECT_THAT(recorder().take(), IsEmpty()) << "nobody subscribed to the name";
    peripheral->readValueForCharacteristic(name);
    advance(0.1);
    // nullopt removes the value, and the next read reports it as (none).
    world().set_value(kPhone, CompanionPhoneProfile::name_characteristic, std::nullopt);
    peripheral->readValueForCharacteristic(name);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("value A001 BA97 <fffe>", "value A001 BA97 (none)"));
    // Setting a characteristic that the phone does not have throws, even when the new value is
    // nullopt.
    EXPECT_THROW(world().set_value(kPhone, "2A19", std::nullopt), std::invalid_argument);
}

TEST_F(SimulatedBluetoothTest, ADeviceWithoutTheServiceAnswersWithAnEmptyList) {
    start_scanning();
    world().device(kSpeaker);
    auto peripheral = connect(kSpeaker);
    // The device was added without the companion profile. The filtered discovery therefore finds
    // nothing, while the unfiltered one lists the single service the device does serve.
    peripheral->discoverServices(std::vector{uuid(CompanionPhoneProfile::service)});
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("services B001 []"));
    peripheral->discoverServices(std::nullopt);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("services B001 [<Service UUID=180F>]"));
}

TEST_F(SimulatedBluetoothTest, FailuresOnDemand) {
    start_scanning();
    auto& phone = world().phone(kPhone, "Ann", "uid-1", "80");

    // connect_error makes the next connection attempt fail with that text and leaves the
    // peripheral disconnected. Resetting it afterwards lets discover connect normally.
    phone.connect_error = "Peer removed pairing information";
    world().report(kPhone, -50);
    auto peripheral = recorder().discovered.back();
    peripheral->set_delegate(recorder_);
    central_->connectPeripheral_options(peripheral);
    advance(0.1);
    EXPECT_THAT(recorder().take(),
                ElementsAre("report A001 -50", "failed A001 error: Peer removed pairing information"));
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    phone.connect_error.reset();

    // The phone is reported again, and the same peripheral object comes back.
    peripheral = discover(kPhone);
    auto battery = characteristic(*peripheral, CompanionPhoneProfile::battery_characteristic);
    // With these three errors set, each request still gets its callback, carrying the error. The
    // services already known stay listed, and the refused subscription leaves notifying off.
    phone.service_discovery_error = "Service discovery failed";
    phone.characteristic_discovery_error = "Characteristic discovery failed";
    phone.notify_error = "Notifications refused";
    peripheral->discoverServices(std::nullopt);
    peripheral->discoverCharacteristics_forService(std::nullopt, peripheral->services()->front());
    peripheral->setNotifyValue_forCharacteristic(true, battery);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("services A001 [<Service UUID=B4D730BF-BF76-490F-B6E3-67907981AF8D, "
                                               "characteristics=3>] error: Service discovery failed",
                                               "characteristics A001 3 error: Characteristic discovery failed",
                                               "notifying A001 D7C7 off error: Notifications refused"));
}

TEST_F(SimulatedBluetoothTest, APeripheralThatDropsItsLinkIsReportedWithAnError) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = discover(kPhone);
    auto battery = characteristic(*peripheral, CompanionPhoneProfile::battery_characteristic);
    peripheral->setNotifyValue_forCharacteristic(true, battery);
    peripheral->readValueForCharacteristic(battery);
    advance(0.1);
    recorder().take();

    // This read is still pending when the link drops, so its answer never arrives.
    peripheral->readValueForCharacteristic(battery);
    // disconnect drops the link at once, reports a timeout error and turns notifications off.
    world().disconnect(kPhone);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001 error: The connection has timed out unexpectedly."));
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    EXPECT_FALSE(battery->isNotifying());
    // On a live link, a subscribed battery change would have been delivered.
    world().set_battery(kPhone, "10");
    advance(1);
    EXPECT_THAT(recorder().take(), IsEmpty()) << "answers and notifications of the lost link are dropped";
    world().disconnect(kPhone);
    EXPECT_THAT(recorder().take(), IsEmpty()) << "a device that is not connected has nothing to drop";
}

TEST_F(SimulatedBluetoothTest, TheSamePhoneUnderASecondIdentifier) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    // copy_device registers the same phone under kPhoneAgain, so reading the id through the second
    // identifier gives the same bytes as through the first.
    world().copy_device(kPhone, kPhoneAgain);
    discover(kPhone);
    auto second = discover(kPhoneAgain);
    second->readValueForCharacteristic(characteristic(*second, CompanionPhoneProfile::id_characteristic));
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("value A002 1764 <7569642d31>"));
    EXPECT_EQ(world().device_count(), 2u);
    // Copying onto an identifier that is already in use throws.
    EXPECT_THROW(world().copy_device(kPhone, kPhoneAgain), std::invalid_argument);
}

}  // namespace
}  // namespace simulated_bluetooth_testing
