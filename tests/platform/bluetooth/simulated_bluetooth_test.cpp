/*
 * Exercises the simulated Bluetooth backend through the platform CentralManager and Peripheral
 * interfaces under virtual time, so a delayed answer arrives only when a test calls advance. Each
 * test gets a fresh SimulatedBluetoothWorld, installed as the current world for the test's
 * lifetime. It also gets a BluetoothRecorder that serves as delegate for the central and for the
 * peripherals and turns callbacks into text lines. The fixture helpers build on one another:
 * start_scanning creates and powers the central, connect hears and links a device, and discover
 * adds the companion service and its characteristics. Tests drive the world's side (power, range,
 * values, errors) and compare the lines that take returns since the previous take.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/bluetooth/central_manager.h"
#include "platform/bluetooth/companion_phone_profile.h"
#include "platform/bluetooth/simulated_bluetooth_world.h"
#include "platform/bluetooth/simulated_central_manager.h"
#include "tests/platform/bluetooth/bluetooth_recorder.h"
#include "tests/support/test_support.h"

namespace {

using platform::BluetoothUUID;
using platform::CentralManagerState;
using platform::CompanionPhoneProfile;
using platform::PeripheralState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The identifiers differ only in their last characters, which is the part the recorder's lines
// show (A001, A002, B001); kPhoneAgain is used only as the target of a copy of kPhone's device.
constexpr const char* kPhone = "6A1F0000-0000-4000-8000-00000000A001";
constexpr const char* kPhoneAgain = "6A1F0000-0000-4000-8000-00000000A002";
constexpr const char* kSpeaker = "6A1F0000-0000-4000-8000-00000000B001";

// Parses with UUIDWithString and is used both for full identifiers and for short forms such as the
// ones in MisuseIsRefused.
BluetoothUUID uuid(const char* text) {
    return BluetoothUUID::UUIDWithString(text);
}

// VirtualTimeTest supplies advance and run_pending, which move the virtual clock that every
// delayed answer in these tests waits on.
class SimulatedBluetoothTest : public testing_support::VirtualTimeTest {
protected:
    // Members initialize in declaration order, so world_ exists before install swaps it in, and
    // previous_world_ keeps whatever world was current so the destructor can put it back.
    SimulatedBluetoothTest()
        : world_(std::make_shared<platform::SimulatedBluetoothWorld>()),
          previous_world_(platform::SimulatedBluetoothWorld::install(world_)),
          recorder_(std::make_shared<testing_support::BluetoothRecorder>()) {}
    // Puts the earlier world back so that one test's devices and centrals do not carry into the
    // next test.
    ~SimulatedBluetoothTest() override { platform::SimulatedBluetoothWorld::install(previous_world_); }

    platform::SimulatedBluetoothWorld& world() { return *world_; }
    testing_support::BluetoothRecorder& recorder() { return *recorder_; }

    // A central whose first state has arrived, scanning for everything.
    platform::CentralManager& start_scanning(bool allow_duplicates = true) {
        // Stores the central in central_, which connect, discover and the tests use later.
        central_ = platform::CentralManager::create(recorder_);
        // Waits for the first state report, because a scan requested before powered on is not
        // started, as the first test shows.
        advance(0.1);
        // nullopt means no service filter; the braced option sets allow_duplicates.
        central_->scanForPeripheralsWithServices_options(std::nullopt, {allow_duplicates});
        // Drops the state line so that each test starts from an empty record.
        recorder_->take();
        return *central_;
    }

    // The peripheral object of a device, heard once and connected.
    std::shared_ptr<platform::Peripheral> connect(const char* id) {
        // A report at -50 makes the scanning central discover the device, and the recorder keeps
        // discovered peripherals in order, so back() is this one; start_scanning must have run and
        // the device must already be in the world.
        world_->report(id, -50);
        auto peripheral = recorder_->discovered.back();
        // Service, value and notification callbacks reach the recorder only once it is the
        // peripheral's delegate.
        peripheral->set_delegate(recorder_);
        central_->connectPeripheral_options(peripheral);
        // One tenth of a second covers the answer delay, so the link is up when this helper
        // returns.
        advance(0.1);
        // Discards the report and connected lines.
        recorder_->take();
        return peripheral;
    }

    // Connected, with the companion service and its characteristics discovered.
    std::shared_ptr<platform::Peripheral> discover(const char* id) {
        auto peripheral = connect(id);
        // Service discovery is filtered to the companion service; each step waits for its answer
        // because characteristic discovery needs the Service object that service discovery hands
        // out.
        peripheral->discoverServices(std::vector{uuid(CompanionPhoneProfile::service)});
        advance(0.1);
        // nullopt asks for every characteristic of the service just found.
        peripheral->discoverCharacteristics_forService(std::nullopt, peripheral->services()->front());
        advance(0.1);
        recorder_->take();
        return peripheral;
    }

    // Looks only in the first service and returns nullptr when no UUID matches; services() and
    // characteristics() must already be set, so discover has to run first.
    std::shared_ptr<platform::Characteristic> characteristic(const platform::Peripheral& peripheral, const char* text) {
        for (auto& c : *peripheral.services()->front()->characteristics())
            if (c->UUID() == uuid(text)) return c;
        return nullptr;
    }

    std::shared_ptr<platform::SimulatedBluetoothWorld> world_;
    // The world that was current before this fixture, restored by the destructor.
    std::shared_ptr<platform::SimulatedBluetoothWorld> previous_world_;
    // Held as a shared pointer so it can be handed out as delegate, and so the weak-delegate test
    // can drop the last strong reference.
    std::shared_ptr<testing_support::BluetoothRecorder> recorder_;
    // Empty until start_scanning runs; AnswersForADroppedCentralAreDropped resets it on purpose.
    std::shared_ptr<platform::CentralManager> central_;
};

TEST_F(SimulatedBluetoothTest, ANewCentralReportsTheControllersStateShortlyAfterCreation) {
    auto central = platform::CentralManager::create(recorder_);
    // With no factory installed, create builds a SimulatedCentralManager.
    ASSERT_NE(std::dynamic_pointer_cast<platform::SimulatedCentralManager>(central), nullptr);
    EXPECT_EQ(central->state(), CentralManagerState::unknown);
    central->scanForPeripheralsWithServices_options(std::nullopt, {true});
    EXPECT_FALSE(central->isScanning()) << "nothing is scanned before powered on";
    // Running already queued work is not enough, because the state report waits for virtual time,
    // not just for the queue.
    run_pending();
    EXPECT_THAT(recorder().events, IsEmpty());
    advance(0.1);
    EXPECT_EQ(central->state(), CentralManagerState::powered_on);
    EXPECT_THAT(recorder().take(), ElementsAre("state powered on"));
    // The world keeps a list of the centrals it serves.
    ASSERT_EQ(world().centrals().size(), 1u);
    EXPECT_EQ(world().centrals().front(), central);
}

TEST_F(SimulatedBluetoothTest, PowerChangesReachTheCentralAndEndItsScanAndLinks) {
    auto& central = start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = connect(kPhone);
    ASSERT_EQ(peripheral->state(), PeripheralState::connected);

    // Powering off reports the new state, and it ends the scan and the link silently, with no
    // disconnection callback.
    world().set_power(CentralManagerState::powered_off);
    EXPECT_THAT(recorder().take(), ElementsAre("state powered off")) << "links end without disconnection callbacks";
    EXPECT_FALSE(central.isScanning());
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    // Neither a report nor a connect request made while powered off produces anything, even after
    // a full second.
    world().report(kPhone, -40);
    central.connectPeripheral_options(peripheral);
    advance(1);
    EXPECT_THAT(recorder().take(), IsEmpty()) << "nothing is heard or connected while powered off";

    // Setting the current state again produces no line, while each distinct change is reported in
    // order.
    world().set_power(CentralManagerState::powered_off);
    EXPECT_THAT(recorder().take(), IsEmpty()) << "an unchanged state is not reported";
    world().set_power(CentralManagerState::resetting);
    world().set_power(CentralManagerState::powered_on);
    world().set_power(CentralManagerState::unsupported);
    EXPECT_THAT(recorder().take(), ElementsAre("state resetting", "state powered on", "state unsupported"));
}

TEST_F(SimulatedBluetoothTest, ReportsFollowTheScanFilterAndTheDuplicatesOption) {
    world().phone(kPhone, "Ann", "uid-1", "80");
    world().device(kSpeaker, "Speaker");

    // With duplicates off, a second report from the same device is dropped, so -55 never appears.
    auto& central = start_scanning(/*allow_duplicates=*/false);
    world().report(kPhone, -60);
    world().report(kPhone, -55);
    world().report(kSpeaker, -70);
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -60", "report B001 -70"));

    // Scanning again replaces the options, and with duplicates on every report shows.
    central.scanForPeripheralsWithServices_options(std::nullopt, {true});
    world().report(kPhone, -61);
    world().report(kPhone, -62);
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -61", "report A001 -62"));
    // Every report of one identifier hands out the same Peripheral object.
    EXPECT_EQ(recorder().discovered[0], recorder().discovered.back()) << "one peripheral object per identifier";
    EXPECT_EQ(recorder().advertisements.back().local_name, "Ann");
    EXPECT_THAT(recorder().advertisements.back().service_uuids, ElementsAre(uuid(CompanionPhoneProfile::service)));

    // With a service filter, only devices advertising the companion service are reported, so the
    // speaker stays silent.
    central.scanForPeripheralsWithServices_options(std::vector{uuid(CompanionPhoneProfile::service)}, {true});
    world().report(kSpeaker, -70);
    world().report(kPhone, -50);
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -50"));

    // Reporting an identifier the world does not hold, or text that is not a UUID, throws
    // invalid_argument.
    EXPECT_THROW(world().report("6A1F0000-0000-4000-8000-00000000FFFF", -50), std::invalid_argument);
    EXPECT_THROW(world().report("not a uuid", -50), std::invalid_argument);
}

TEST_F(SimulatedBluetoothTest, AConnectionIsAnsweredWithinATenthOfASecond) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    world().report(kPhone, -50);
    auto peripheral = recorder().discovered.back();
    central_->connectPeripheral_options(peripheral);
    // The second request arrives while the first is pending; it is counted, but it is answered
    // only once.
    central_->connectPeripheral_options(peripheral);
    EXPECT_EQ(peripheral->state(), PeripheralState::connecting);
    // Half the default answer delay brings only the report line, and the rest of the tenth of a
    // second brings the connection.
    advance(platform::SimulatedBluetoothWorld::kDefaultAnswerDelay / 2);
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -50"));
    advance(0.1 - platform::SimulatedBluetoothWorld::kDefaultAnswerDelay / 2);
    EXPECT_THAT(recorder().take(), ElementsAre("connected A001")) << "a pending request is not doubled";
    EXPECT_EQ(peripheral->state(), PeripheralState::connected);
    // connect_requests counts both requests, and connections counts the single link made.
    EXPECT_EQ(world().at(kPhone).counters.connect_requests, 2);
    EXPECT_EQ(world().at(kPhone).counters.connections, 1);

    // Asking to connect while already connected is answered again with connected.
    central_->connectPeripheral_options(peripheral);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("connected A001")) << "asked again while connected";
}

TEST_F(SimulatedBluetoothTest, APhoneServesTheCompanionServiceWithItsValues) {
    start_scanning();
    world().phone(kPhone, "Ann's phone", "uid-1", "80");
    auto peripheral = connect(kPhone);
    // services() stays nullopt until a discovery has been answered.
    EXPECT_FALSE(peripheral->services().has_value());

    peripheral->discoverServices(std::vector{uuid(CompanionPhoneProfile::service)});
    advance(0.1);
    // A freshly discovered service prints only its UUID, while the failure test shows it with a
    // characteristics count once those have been discovered.
    EXPECT_THAT(recorder().take(), ElementsAre("services A001 [<Service UUID=B4D730BF-BF76-490F-B6E3-67907981AF8D>]"));
    auto service = peripheral->services()->front();
    peripheral->discoverCharacteristics_forService(std::nullopt, service);
    advance(0.1);
    // A phone serves three characteristics, in the order name, id, battery.
    EXPECT_THAT(recorder().take(), ElementsAre("characteristics A001 3"));
    const auto& list = *service->characteristics();
    EXPECT_EQ(list[0]->UUID().UUIDString(), CompanionPhoneProfile::name_characteristic);
    EXPECT_EQ(list[1]->UUID().UUIDString(), CompanionPhoneProfile::id_characteristic);
    EXPECT_EQ(list[2]->UUID().UUIDString(), CompanionPhoneProfile::battery_characteristic);

    // Two reads and one subscription are queued together and answered within the same tenth of a
    // second, in request order.
    peripheral->readValueForCharacteristic(list[0]);
    peripheral->readValueForCharacteristic(list[1]);
    peripheral->setNotifyValue_forCharacteristic(true, list[2]);
    advance(0.1);
    // The expected name value is built with bluetooth_data and hex_description instead of being
    // spelled out in hex.
    EXPECT_THAT(recorder().take(),
                ElementsAre("value A001 BA97 " + platform::hex_description(platform::bluetooth_data("Ann's phone")),
                            "value A001 1764 <7569642d31>", "notifying A001 D7C7 on"));

    // A new battery value reaches subscribers at once, without waiting for virtual time.
    world().set_battery(kPhone, "79");
    EXPECT_THAT(recorder().take(), ElementsAre("value A001 D7C7 <3739>")) << "subscribers hear new values at once";
    peripheral->readValueForCharacteristic(list[2]);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("value A001 D7C7 <3739>"));
    // reads is three (the two reads above plus the battery read), because the notification caused
    // by set_battery does not count as a read.
    const auto& counters = world().at(kPhone).counters;
    EXPECT_EQ(counters.service_discoveries, 1);
    EXPECT_EQ(counters.characteristic_discoveries, 1);
    EXPECT_EQ(counters.reads, 3);
    EXPECT_EQ(counters.notify_requests, 1);

    // An unfiltered discovery returns the same Service object, so characteristic pointers taken
    // earlier still belong to the listed service.
    peripheral->discoverServices(std::nullopt);
    advance(0.1);
    EXPECT_EQ(peripheral->services()->front(), service) << "discovery hands out the same objects again";
}

TEST_F(SimulatedBluetoothTest, ValuesAreRawBytesAndMayBeAbsentOrNotUtf8) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = discover(kPhone);
    auto name = characteristic(*peripheral, CompanionPhoneProfile::name_characteristic);

    // set_value takes raw bytes, and bytes that are not UTF-8 are served exactly as given.
    world().set_value(kPhone, CompanionPhoneProfile::name_characteristic, platform::BluetoothData{0xFF, 0xFE});
    // Changing a value that nobody subscribed to produces no callback.
    EXPECT_THAT(recorder().take(), IsEmpty()) << "nobody subscribed to the name";
    peripheral->readValueForCharacteristic(name);
    advance(0.1);
    // nullopt leaves the characteristic without a value, which reads back as (none).
    world().set_value(kPhone, CompanionPhoneProfile::name_characteristic, std::nullopt);
    peripheral->readValueForCharacteristic(name);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("value A001 BA97 <fffe>", "value A001 BA97 (none)"));
    // A characteristic that the phone profile does not define throws, even when the value is
    // nullopt.
    EXPECT_THROW(world().set_value(kPhone, "2A19", std::nullopt), std::invalid_argument);
}

TEST_F(SimulatedBluetoothTest, ADeviceWithoutTheServiceAnswersWithAnEmptyList) {
    start_scanning();
    // A plain device serves another service but not the companion one.
    world().device(kSpeaker);
    auto peripheral = connect(kSpeaker);
    // A filter that matches nothing is answered with an empty list, not with an error.
    peripheral->discoverServices(std::vector{uuid(CompanionPhoneProfile::service)});
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("services B001 []"));
    peripheral->discoverServices(std::nullopt);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("services B001 [<Service UUID=180F>]"));
}

TEST_F(SimulatedBluetoothTest, FailuresOnDemand) {
    start_scanning();
    // phone returns a reference to the device, and its error fields apply to the requests answered
    // after they are set.
    auto& phone = world().phone(kPhone, "Ann", "uid-1", "80");

    // A set connect_error turns the connect answer into a failure and leaves the peripheral
    // disconnected.
    phone.connect_error = "Peer removed pairing information";
    world().report(kPhone, -50);
    auto peripheral = recorder().discovered.back();
    peripheral->set_delegate(recorder_);
    central_->connectPeripheral_options(peripheral);
    advance(0.1);
    EXPECT_THAT(recorder().take(),
                ElementsAre("report A001 -50", "failed A001 error: Peer removed pairing information"));
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    // Clearing the error lets discover below connect normally.
    phone.connect_error.reset();

    peripheral = discover(kPhone);
    auto battery = characteristic(*peripheral, CompanionPhoneProfile::battery_characteristic);
    // Each error still comes with a result: the existing service list, the characteristic count,
    // and notifying off.
    phone.service_discovery_error = "Service discovery failed";
    phone.characteristic_discovery_error = "Characteristic discovery failed";
    phone.notify_error = "Notifications refused";
    // All three requests are queued at once and come back in request order.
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

    // This read is still pending when the link drops.
    peripheral->readValueForCharacteristic(battery);
    // A drop on the device side is reported at once and with an error, unlike a cancel from the
    // central, which waits for the answer delay.
    world().disconnect(kPhone);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001 error: The connection has timed out unexpectedly."));
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    // Notifications end together with the link.
    EXPECT_FALSE(battery->isNotifying());
    world().set_battery(kPhone, "10");
    advance(1);
    // Neither the pending read nor the battery change reaches the recorder.
    EXPECT_THAT(recorder().take(), IsEmpty()) << "answers and notifications of the lost link are dropped";
    // Dropping a device that is not connected does nothing.
    world().disconnect(kPhone);
    EXPECT_THAT(recorder().take(), IsEmpty()) << "a device that is not connected has nothing to drop";
}

TEST_F(SimulatedBluetoothTest, CancellingALinkDisconnectsAndAReconnectDuringTheCancelFollowsIt) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = connect(kPhone);
    // on_disconnect runs inside the disconnection callback, and here it asks to connect again
    // immediately.
    recorder().on_disconnect = [](platform::CentralManager& central, const std::shared_ptr<platform::Peripheral>& p) {
        central.connectPeripheral_options(p);
    };
    // The peripheral enters disconnecting at once, and the disconnected callback comes after the
    // answer delay.
    central_->cancelPeripheralConnection(peripheral);
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnecting);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001", "connected A001"))
        << "reconnecting from inside the callback";
    recorder().on_disconnect = nullptr;

    // A connect requested while a cancel is pending is served after the cancel, giving
    // disconnected and then connected.
    central_->cancelPeripheralConnection(peripheral);
    central_->connectPeripheral_options(peripheral);
    advance(0.2);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001", "connected A001"));

    // While connected, this request would be answered with connected, but the cancel that follows
    // overrides it.
    central_->connectPeripheral_options(peripheral);  // confirms again
    central_->cancelPeripheralConnection(peripheral);
    advance(0.2);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001")) << "the cancel wins over the older request";
    // Cancelling a peripheral that is already disconnected produces no callback but is still
    // counted.
    central_->cancelPeripheralConnection(peripheral);
    advance(0.2);
    EXPECT_THAT(recorder().take(), IsEmpty());
    // Every cancelPeripheralConnection call above is counted, including the last one, which got no
    // answer.
    EXPECT_EQ(world().at(kPhone).counters.cancel_requests, 4);
}

TEST_F(SimulatedBluetoothTest, RequestsForADeviceOutOfRangeWaitForIt) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = connect(kPhone);
    // Leaving range drops the link at once with the timeout error.
    world().set_in_range(kPhone, false);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001 error: The connection has timed out unexpectedly."));
    // A device that is out of range cannot be reported.
    EXPECT_THROW(world().report(kPhone, -50), std::invalid_argument);
    // A connect request waits for as long as the device is away, here ten seconds, and the
    // peripheral stays in connecting.
    central_->connectPeripheral_options(peripheral);
    advance(10);
    EXPECT_THAT(recorder().take(), IsEmpty());
    EXPECT_EQ(peripheral->state(), PeripheralState::connecting);
    // Coming back into range lets the waiting request be answered within the usual delay.
    world().set_in_range(kPhone, true);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("connected A001"));

    // remove drops the link the same way as leaving range and then forgets the device, so find
    // returns nullptr.
    world().remove(kPhone);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001 error: The connection has timed out unexpectedly."));
    EXPECT_EQ(world().find(kPhone), nullptr);
}

TEST_F(SimulatedBluetoothTest, TheSamePhoneUnderASecondIdentifier) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    // copy_device creates a second device with the same values under a new identifier; copying
    // onto an identifier already in use throws.
    world().copy_device(kPhone, kPhoneAgain);
    // Both copies can be linked at the same time.
    discover(kPhone);
    auto second = discover(kPhoneAgain);
    second->readValueForCharacteristic(characteristic(*second, CompanionPhoneProfile::id_characteristic));
    advance(0.1);
    // The copy serves the same id bytes as the original phone.
    EXPECT_THAT(recorder().take(), ElementsAre("value A002 1764 <7569642d31>"));
    EXPECT_EQ(world().device_count(), 2u);
    EXPECT_THROW(world().copy_device(kPhone, kPhoneAgain), std::invalid_argument);
}

TEST_F(SimulatedBluetoothTest, MisuseIsRefused) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = discover(kPhone);

    // A second central, given time to power on, must not connect or cancel a peripheral that the
    // first central handed out.
    auto other_recorder = std::make_shared<testing_support::BluetoothRecorder>();
    auto other = platform::CentralManager::create(other_recorder);
    advance(0.1);
    EXPECT_THROW(other->connectPeripheral_options(peripheral), std::invalid_argument);
    EXPECT_THROW(other->cancelPeripheralConnection(peripheral), std::invalid_argument);
    // Characteristic and service objects built outside discovery belong to no peripheral and are
    // refused.
    auto stranger = std::make_shared<platform::Characteristic>(uuid("2A19"));
    EXPECT_THROW(peripheral->readValueForCharacteristic(stranger), std::invalid_argument);
    EXPECT_THROW(peripheral->setNotifyValue_forCharacteristic(true, stranger), std::invalid_argument);
    EXPECT_THROW(
        peripheral->discoverCharacteristics_forService(std::nullopt, std::make_shared<platform::Service>(uuid("180F"))),
        std::invalid_argument);
    // create accepts a queue, and one created with create_serial is refused here.
    EXPECT_THROW(platform::CentralManager::create(recorder_, platform::DispatchQueue::create_serial("elsewhere")),
                 std::invalid_argument);
    // A negative answer delay throws.
    EXPECT_THROW(world().set_answer_delay(-1), std::invalid_argument);
    // Adding a phone under an identifier already in the world throws.
    EXPECT_THROW(world().phone(kPhone, "Ann", "uid-1", "80"), std::invalid_argument);
}

TEST_F(SimulatedBluetoothTest, ADelegateIsHeldWeaklyAndItsExceptionsAreReported) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = connect(kPhone);
    // The exception thrown by the delegate does not escape disconnect; it is passed to
    // reported_exceptions with its message.
    recorder().on_disconnect = [](platform::CentralManager&, const std::shared_ptr<platform::Peripheral>&) {
        throw std::runtime_error("delegate failed");
    };
    world().disconnect(kPhone);
    ASSERT_EQ(reported_exceptions().size(), 1u);
    EXPECT_NE(reported_exceptions()[0].find("delegate failed"), std::string::npos);

    // The central and the peripheral keep the delegate only weakly, so dropping the fixture's
    // pointer destroys the recorder.
    std::weak_ptr<testing_support::BluetoothRecorder> gone = recorder_;
    recorder_.reset();
    EXPECT_TRUE(gone.expired());
    // Without a delegate, reports and connects still take effect, and only the callbacks are lost.
    world().report(kPhone, -50);
    central_->connectPeripheral_options(peripheral);
    advance(0.1);
    EXPECT_EQ(peripheral->state(), PeripheralState::connected) << "the central goes on without a delegate";
}

TEST_F(SimulatedBluetoothTest, AnswersForADroppedCentralAreDropped) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    world().report(kPhone, -50);
    central_->connectPeripheral_options(recorder().discovered.back());
    // Clearing discovered and central_ drops the strong references the test holds while the
    // connect is still pending.
    recorder().discovered.clear();
    central_.reset();
    advance(1);
    // Only the report made before the reset remains, and the connect answer is dropped.
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -50"));
    // The world no longer lists a central that is gone.
    EXPECT_THAT(world().centrals(), IsEmpty());
}

TEST_F(SimulatedBluetoothTest, AnInstalledFactoryPicksTheBackend) {
    int made = 0;
    // install_factory returns the factory it replaces, which is put back right after create so
    // that later tests get the default.
    auto previous = platform::CentralManager::install_factory(
        [&](std::weak_ptr<platform::CentralManagerDelegate> delegate, std::shared_ptr<platform::DispatchQueue> queue) {
            ++made;
            // create without a queue passes the main queue to the factory.
            EXPECT_TRUE(queue->is_main()) << "no queue means the main queue";
            // The world is passed to the simulated central explicitly.
            return platform::SimulatedCentralManager::create(world_, std::move(delegate), std::move(queue));
        });
    auto central = platform::CentralManager::create(recorder_);
    platform::CentralManager::install_factory(std::move(previous));
    EXPECT_EQ(made, 1);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("state powered on"));
}

}  // namespace
