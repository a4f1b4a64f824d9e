/*
 * Tests of the simulated central manager and radio: the first state report and later
 * announcements, power changes, scan filters and the duplicates option, connection timing,
 * cancellation, range, misuse, delegate lifetime, dropped centrals and the installable factory.
 * Requests are answered after a delay in virtual time, so tests advance the clock to let answers
 * through. Changes made through the world, such as power, disconnection or range, are reported at
 * once.
 */
#include "tests/platform/simulated/bluetooth/simulated_bluetooth_fixture.h"

namespace simulated_bluetooth_testing {
namespace {

TEST_F(SimulatedBluetoothTest, ANewCentralReportsTheControllersStateShortlyAfterCreation) {
    // Created directly so the test can see the state before any time has passed.
    auto central = platform::CentralManager::create(recorder_);
    ASSERT_NE(std::dynamic_pointer_cast<platform::SimulatedCentralManager>(central), nullptr);
    EXPECT_EQ(central->state(), CentralManagerState::unknown);
    central->scanForPeripheralsWithServices_options(std::nullopt, {true});
    EXPECT_FALSE(central->isScanning()) << "nothing is scanned before powered on";
    // Running pending work without advancing the clock delivers nothing yet.
    run_pending();
    EXPECT_THAT(recorder().events, IsEmpty());
    advance(0.1);
    EXPECT_EQ(central->state(), CentralManagerState::powered_on);
    EXPECT_THAT(recorder().take(), ElementsAre("state powered on"));
    // The world keeps a list of the centrals it serves.
    ASSERT_EQ(world().centrals().size(), 1u);
    EXPECT_EQ(world().centrals().front(), central);
}

TEST_F(SimulatedBluetoothTest, AnAnnouncedStateIsReportedAgainLikeANewCentralsFirstUnlessAChangeCameFirst) {
    auto central = platform::CentralManager::create(recorder_);
    auto& simulated = dynamic_cast<platform::SimulatedCentralManager&>(*central);
    // An announcement made before the central's own first report takes that report's place, so
    // only one line arrives.
    simulated.announce_state();
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("state powered on")) << "the first report is the announcement";

    // A power change is reported at once; the take below clears that line before the next
    // announcement.
    world().set_power(CentralManagerState::powered_off);
    recorder().take();
    simulated.announce_state();
    run_pending();
    EXPECT_THAT(recorder().take(), IsEmpty()) << "a moment later, not at once";
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("state powered off"));
    EXPECT_EQ(central->state(), CentralManagerState::powered_off);

    // An announcement followed by a change in the same moment produces one line, carrying the
    // changed state.
    simulated.announce_state();
    world().set_power(CentralManagerState::powered_on);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("state powered on")) << "the change was the announcement";

    simulated.announce_state();
    // Resetting the only shared pointer destroys the central while its announcement is still
    // pending.
    central.reset();
    advance(0.1);
    EXPECT_THAT(recorder().take(), IsEmpty()) << "nothing for a central that is gone";
}

TEST_F(SimulatedBluetoothTest, PowerChangesReachTheCentralAndEndItsScanAndLinks) {
    auto& central = start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = connect(kPhone);
    ASSERT_EQ(peripheral->state(), PeripheralState::connected);

    // Powering off is reported at once, stops the scan and marks the connected peripheral
    // disconnected.
    world().set_power(CentralManagerState::powered_off);
    EXPECT_THAT(recorder().take(), ElementsAre("state powered off")) << "links end without disconnection callbacks";
    EXPECT_FALSE(central.isScanning());
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnected);
    world().report(kPhone, -40);
    central.connectPeripheral_options(peripheral);
    advance(1);
    EXPECT_THAT(recorder().take(), IsEmpty()) << "nothing is heard or connected while powered off";

    world().set_power(CentralManagerState::powered_off);
    EXPECT_THAT(recorder().take(), IsEmpty()) << "an unchanged state is not reported";
    // Each change to a different state is reported at once, in order.
    world().set_power(CentralManagerState::resetting);
    world().set_power(CentralManagerState::powered_on);
    world().set_power(CentralManagerState::unsupported);
    EXPECT_THAT(recorder().take(), ElementsAre("state resetting", "state powered on", "state unsupported"));
}

TEST_F(SimulatedBluetoothTest, ReportsFollowTheScanFilterAndTheDuplicatesOption) {
    world().phone(kPhone, "Ann", "uid-1", "80");
    world().device(kSpeaker, "Speaker");

    // Without duplicates, a second report of the same device is dropped.
    auto& central = start_scanning(/*allow_duplicates=*/false);
    world().report(kPhone, -60);
    world().report(kPhone, -55);
    world().report(kSpeaker, -70);
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -60", "report B001 -70"));

    // Starting a new scan replaces the options of the running one.
    central.scanForPeripheralsWithServices_options(std::nullopt, {true});
    world().report(kPhone, -61);
    world().report(kPhone, -62);
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -61", "report A001 -62"));
    EXPECT_EQ(recorder().discovered[0], recorder().discovered.back()) << "one peripheral object per identifier";
    // The advertisement carries the device's name and the companion service UUID.
    EXPECT_EQ(recorder().advertisements.back().local_name, "Ann");
    EXPECT_THAT(recorder().advertisements.back().service_uuids, ElementsAre(uuid(CompanionPhoneProfile::service)));

    // With a service filter, devices that do not advertise that service are not reported.
    central.scanForPeripheralsWithServices_options(std::vector{uuid(CompanionPhoneProfile::service)}, {true});
    world().report(kSpeaker, -70);
    world().report(kPhone, -50);
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -50"));

    // Reporting an identifier the world does not know, or text that is not a UUID, throws.
    EXPECT_THROW(world().report("6A1F0000-0000-4000-8000-00000000FFFF", -50), std::invalid_argument);
    EXPECT_THROW(world().report("not a uuid", -50), std::invalid_argument);
}

TEST_F(SimulatedBluetoothTest, AConnectionIsAnsweredWithinATenthOfASecond) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    world().report(kPhone, -50);
    auto peripheral = recorder().discovered.back();
    // Two requests are made while the first is pending: both are counted, but only one connection
    // follows.
    central_->connectPeripheral_options(peripheral);
    central_->connectPeripheral_options(peripheral);
    EXPECT_EQ(peripheral->state(), PeripheralState::connecting);
    // After half the default answer delay nothing has been answered; the remainder of a tenth of a
    // second brings the connection.
    advance(platform::SimulatedBluetoothWorld::kDefaultAnswerDelay / 2);
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -50"));
    advance(0.1 - platform::SimulatedBluetoothWorld::kDefaultAnswerDelay / 2);
    EXPECT_THAT(recorder().take(), ElementsAre("connected A001")) << "a pending request is not doubled";
    EXPECT_EQ(peripheral->state(), PeripheralState::connected);
    EXPECT_EQ(world().at(kPhone).counters.connect_requests, 2);
    EXPECT_EQ(world().at(kPhone).counters.connections, 1);

    central_->connectPeripheral_options(peripheral);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("connected A001")) << "asked again while connected";
}

TEST_F(SimulatedBluetoothTest, CancellingALinkDisconnectsAndAReconnectDuringTheCancelFollowsIt) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = connect(kPhone);
    // Because the recorder writes its line before calling the hook, the reconnect appears after
    // the disconnection.
    recorder().on_disconnect = [](platform::CentralManager& central, const std::shared_ptr<platform::Peripheral>& p) {
        central.connectPeripheral_options(p);
    };
    // Cancelling changes the state to disconnecting at once; the callback comes after the answer
    // delay.
    central_->cancelPeripheralConnection(peripheral);
    EXPECT_EQ(peripheral->state(), PeripheralState::disconnecting);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001", "connected A001"))
        << "reconnecting from inside the callback";
    recorder().on_disconnect = nullptr;

    // Cancel then connect: the link goes down and then comes back up.
    central_->cancelPeripheralConnection(peripheral);
    central_->connectPeripheral_options(peripheral);
    advance(0.2);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001", "connected A001"));

    // Connect then cancel: only the disconnection follows.
    central_->connectPeripheral_options(peripheral);  // confirms again
    central_->cancelPeripheralConnection(peripheral);
    advance(0.2);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001")) << "the cancel wins over the older request";
    // A cancel for an already disconnected peripheral gives no callback but is still counted,
    // bringing the total to four cancel requests.
    central_->cancelPeripheralConnection(peripheral);
    advance(0.2);
    EXPECT_THAT(recorder().take(), IsEmpty());
    EXPECT_EQ(world().at(kPhone).counters.cancel_requests, 4);
}

TEST_F(SimulatedBluetoothTest, RequestsForADeviceOutOfRangeWaitForIt) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = connect(kPhone);
    // Leaving range drops the link at once with a timeout error, and the device can no longer be
    // reported.
    world().set_in_range(kPhone, false);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001 error: The connection has timed out unexpectedly."));
    EXPECT_THROW(world().report(kPhone, -50), std::invalid_argument);
    // A connection request for a device out of range stays pending for as long as the device is
    // away, ten seconds here.
    central_->connectPeripheral_options(peripheral);
    advance(10);
    EXPECT_THAT(recorder().take(), IsEmpty());
    EXPECT_EQ(peripheral->state(), PeripheralState::connecting);
    // Back in range, the waiting request is answered within the usual tenth of a second.
    world().set_in_range(kPhone, true);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("connected A001"));

    // Removing a connected device drops its link with the same error and takes it out of the
    // world.
    world().remove(kPhone);
    EXPECT_THAT(recorder().take(), ElementsAre("disconnected A001 error: The connection has timed out unexpectedly."));
    EXPECT_EQ(world().find(kPhone), nullptr);
}

TEST_F(SimulatedBluetoothTest, MisuseIsRefused) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = discover(kPhone);

    // A second central, given time to power on, may not act on a peripheral that belongs to the
    // first central.
    auto other_recorder = std::make_shared<testing_support::BluetoothRecorder>();
    auto other = platform::CentralManager::create(other_recorder);
    advance(0.1);
    EXPECT_THROW(other->connectPeripheral_options(peripheral), std::invalid_argument);
    EXPECT_THROW(other->cancelPeripheralConnection(peripheral), std::invalid_argument);
    // A characteristic or service made by the test, rather than found by discovery on this
    // peripheral, is refused.
    auto stranger = std::make_shared<platform::Characteristic>(uuid("2A19"));
    EXPECT_THROW(peripheral->readValueForCharacteristic(stranger), std::invalid_argument);
    EXPECT_THROW(peripheral->setNotifyValue_forCharacteristic(true, stranger), std::invalid_argument);
    EXPECT_THROW(
        peripheral->discoverCharacteristics_forService(std::nullopt, std::make_shared<platform::Service>(uuid("180F"))),
        std::invalid_argument);
    // Creating a central on a queue other than the main one throws.
    EXPECT_THROW(platform::CentralManager::create(recorder_, platform::DispatchQueue::create_serial("elsewhere")),
                 std::invalid_argument);
    // A negative answer delay throws, and so does adding a second phone under an identifier
    // already in use.
    EXPECT_THROW(world().set_answer_delay(-1), std::invalid_argument);
    EXPECT_THROW(world().phone(kPhone, "Ann", "uid-1", "80"), std::invalid_argument);
}

TEST_F(SimulatedBluetoothTest, ADelegateIsHeldWeaklyAndItsExceptionsAreReported) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    auto peripheral = connect(kPhone);
    recorder().on_disconnect = [](platform::CentralManager&, const std::shared_ptr<platform::Peripheral>&) {
        throw std::runtime_error("delegate failed");
    };
    // The exception thrown by the delegate is caught and recorded in reported_exceptions, and
    // disconnect still returns normally.
    world().disconnect(kPhone);
    ASSERT_EQ(reported_exceptions().size(), 1u);
    EXPECT_NE(reported_exceptions()[0].find("delegate failed"), std::string::npos);

    // Dropping the fixture's pointer destroys the recorder, so neither the central nor the
    // peripheral holds it strongly.
    std::weak_ptr<testing_support::BluetoothRecorder> gone = recorder_;
    recorder_.reset();
    EXPECT_TRUE(gone.expired());
    // With the delegate gone, the peripheral is still heard and connected, though nothing is
    // recorded.
    world().report(kPhone, -50);
    central_->connectPeripheral_options(peripheral);
    advance(0.1);
    EXPECT_EQ(peripheral->state(), PeripheralState::connected) << "the central goes on without a delegate";
}

TEST_F(SimulatedBluetoothTest, AnswersForADroppedCentralAreDropped) {
    start_scanning();
    world().phone(kPhone, "Ann", "uid-1", "80");
    world().report(kPhone, -50);
    // A connection request is left pending when the central is destroyed.
    central_->connectPeripheral_options(recorder().discovered.back());
    // Both the recorder's copies of the peripheral and the fixture's pointer to the central are
    // released.
    recorder().discovered.clear();
    central_.reset();
    advance(1);
    // Only the report made before the central was dropped is recorded; the pending connection is
    // never answered.
    EXPECT_THAT(recorder().take(), ElementsAre("report A001 -50"));
    EXPECT_THAT(world().centrals(), IsEmpty());
}

TEST_F(SimulatedBluetoothTest, AnInstalledFactoryPicksTheBackend) {
    int made = 0;
    // install_factory returns the factory it replaces. That factory is put back straight after
    // creation, so this test's factory reaches no other code.
    auto previous = platform::CentralManager::install_factory(
        [&](std::weak_ptr<platform::CentralManagerDelegate> delegate, std::shared_ptr<platform::DispatchQueue> queue) {
            ++made;
            EXPECT_TRUE(queue->is_main()) << "no queue means the main queue";
            return platform::SimulatedCentralManager::create(world_, std::move(delegate), std::move(queue));
        });
    auto central = platform::CentralManager::create(recorder_);
    platform::CentralManager::install_factory(std::move(previous));
    EXPECT_EQ(made, 1);
    advance(0.1);
    EXPECT_THAT(recorder().take(), ElementsAre("state powered on"));
}

}  // namespace
}  // namespace simulated_bluetooth_testing
