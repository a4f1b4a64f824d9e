// BlueZ and its adapter come and go on a real desktop: a start that races
// bluetoothd, an adapter registered unpowered and powered a moment later, a
// USB adapter reset on resume, bluetoothd restarting. None of that is the
// user switching Bluetooth off, and none of it may be reported as off or
// unsupported (the main window would unlink the phone, or quit).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "core/service_identifiers.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"

namespace bluez_testing {
namespace {

using platform::BluezCentralManager;
using platform::CentralManagerState;
using platform::PeripheralState;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::FakeBluez;

// The log line the central writes when it subscribes to the battery characteristic; the third test
// waits for its nth appearance, one for each link made.
const std::string kSubscribed = std::string("subscribed to:") + BATTERY_CHAR;

// Adds a way to let time pass and a count of the two verdicts the main window acts on to the BlueZ
// fixture.
class BluezPresenceTest : public BluezTest {
public:
    // Lets BlueZ's traffic arrive and time pass, `seconds` of it.
    void pass(double seconds) {
        // The condition never holds, so the wait never ends early and spends its whole allowance
        // while the clock steps on; `seconds` of at least 0.5 keeps the second span from going
        // negative.
        wait_advancing([] { return false; }, 0.5, seconds - 0.5);
    }

protected:
    // Counts both verdicts together, so one zero check covers a wrongly reported off and a wrongly
    // reported unsupported.
    int off_or_unsupported() const {
        return posted(Bluetooth::DidDetectBluetoothPoweredOff) + posted(Bluetooth::DidDetectBluetoothUnsupported);
    }
};

// Each case builds a not-ready BlueZ before the central exists, starts the central with
// valid_devices, then lets BlueZ become ready within seconds; scanning must start, the phone must
// subscribe, and neither verdict may be posted even after both grace periods.
TEST_F(BluezPresenceTest, AStartWhileBluezOrItsAdapterIsNotReadyYetIsNeitherOffNorUnsupported) {
    // before_start shapes the fake before the central is created; after_start runs afterwards and
    // gets the test so it can let time pass between steps.
    const struct {
        const char* what;
        std::function<void(FakeBluez&)> before_start;
        std::function<void(BluezPresenceTest&, FakeBluez&)> after_start;
    } cases[] = {
        {"the adapter is registered unpowered and BlueZ powers it a moment later",
         [](FakeBluez& fake) { fake.adapter_appears(false); },
         [](BluezPresenceTest& test, FakeBluez& fake) {
             // The adapter stays unpowered for one second before BlueZ powers it.
             test.pass(1);
             fake.bluetooth_on();
         }},
        {"no adapter yet: it is plugged in (or reset) and comes up within seconds", [](FakeBluez&) {},
         [](BluezPresenceTest& test, FakeBluez& fake) {
             // No adapter at all for two and a half seconds, then one that is unpowered for a
             // further second.
             test.pass(2.5);
             fake.adapter_appears(false);
             test.pass(1);
             fake.bluetooth_on();
         }},
        {"bluetoothd is not on the bus yet", [](FakeBluez& fake) { fake.bluetoothd_stops(); },
         [](BluezPresenceTest& test, FakeBluez& fake) {
             // Four seconds without bluetoothd on the bus; only then do the daemon, the adapter
             // and power come, in that order.
             test.pass(4);
             fake.bluetoothd_starts();
             fake.adapter_appears(false);
             test.pass(1);
             fake.bluetooth_on();
         }},
    };
    // The cases share one fake and one fixture, so posted counts carry over from case to case and
    // each case first restores a known state.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BluetoothTestAccess::reset();
        // Only the third case leaves bluetoothd stopped, and starting it twice would throw.
        if (!fake.running()) fake.bluetoothd_starts();
        fake.adapter_absent();
        // A baseline, because posted counts accumulate over all the cases.
        const int scans = posted(Bluetooth::DidStartScanningNotification);
        c.before_start(fake);
        Bluetooth::valid_devices();
        // Right after starting, the central reports unknown rather than off, since nothing is
        // settled yet.
        EXPECT_EQ(BluetoothTestAccess::central().state(), CentralManagerState::unknown);
        c.after_start(*this, fake);
        ASSERT_TRUE(wait_until([&] { return posted(Bluetooth::DidStartScanningNotification) == scans + 1; }))
            << transcript();
        fake.phone_appears(kPhone, "Ann", "uid-1", "80");
        ASSERT_TRUE(wait_until([&] { return record(kPhone) && record(kPhone)->subscribed(); })) << transcript();
        // After both grace periods, any verdict the central had put off would have been posted.
        pass(BluezCentralManager::kBluezGracePeriod + BluezCentralManager::kAdapterGracePeriod);
        EXPECT_EQ(off_or_unsupported(), 0) << transcript();
        EXPECT_EQ(BluetoothTestAccess::central().state(), CentralManagerState::powered_on);
        // Removes the phone so that the next case's phone_appears adds it afresh.
        fake.remove_device(kPhone);
    }
}

// A lasting absence is reported only once its grace period has run out: no adapter, or an
// unpowered one, counts as off after kAdapterGracePeriod, and no bluetoothd counts as unsupported
// after kBluezGracePeriod; when the missing part arrives, scanning starts again.
TEST_F(BluezPresenceTest, OnlyWhatLastsIsOffOrUnsupported) {
    const struct {
        const char* what;
        std::function<void(FakeBluez&)> before_start;
        // Points at the notification the case expects; `after` is its grace period in seconds.
        const std::string* reported;
        double after;
    } cases[] = {
        // The user can plug one in or switch it on: off, not unsupported.
        {"no adapter at all", [](FakeBluez&) {}, &Bluetooth::DidDetectBluetoothPoweredOff,
         BluezCentralManager::kAdapterGracePeriod},
        {"an adapter that stays unpowered", [](FakeBluez& fake) { fake.adapter_appears(false); },
         &Bluetooth::DidDetectBluetoothPoweredOff, BluezCentralManager::kAdapterGracePeriod},
        {"no BlueZ on the bus, and none to start", [](FakeBluez& fake) { fake.bluetoothd_stops(); },
         &Bluetooth::DidDetectBluetoothUnsupported, BluezCentralManager::kBluezGracePeriod},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BluetoothTestAccess::reset();
        if (!fake.running()) fake.bluetoothd_starts();
        fake.adapter_absent();
        const int before = posted(*c.reported);
        c.before_start(fake);
        Bluetooth::valid_devices();
        // Half a second before the deadline, the verdict must not have come yet.
        pass(c.after - 0.5);
        EXPECT_EQ(posted(*c.reported), before) << "not before " << c.after << " s";
        // Within one more second, in half-second steps, the verdict must be posted exactly once.
        ASSERT_TRUE(wait_advancing([&] { return posted(*c.reported) == before + 1; }, 0.5, 1)) << transcript();
        // While off or unsupported, no battery refresh timer exists.
        EXPECT_EQ(bluetooth().battery_timer(), nullptr);

        // Whatever was missing comes: the central goes on.
        const int scans = posted(Bluetooth::DidStartScanningNotification);
        // A stopped bluetoothd is started and given a powered adapter; otherwise the adapter is
        // removed first, so AddAdapter does not meet the unpowered one the second case left.
        if (!fake.running()) {
            fake.bluetoothd_starts();
            fake.adapter_appears(true);
        } else {
            fake.adapter_absent();
            fake.adapter_appears(true);
        }
        ASSERT_TRUE(wait_until([&] { return posted(Bluetooth::DidStartScanningNotification) == scans + 1; }))
            << transcript();
    }
    // Across all three cases, only the case without bluetoothd may post unsupported.
    EXPECT_EQ(posted(Bluetooth::DidDetectBluetoothUnsupported), 1) << "only without BlueZ";
}

// While the phone is linked, either the adapter is removed or bluetoothd is killed; the central
// must reset without giving a verdict, then rescan and resubscribe the same record, and the
// battery refresh must work on BlueZ's new objects.
TEST_F(BluezPresenceTest, ThePhoneIsKeptThroughAnAdapterResetAndABluetoothdRestart) {
    const struct {
        const char* what;
        std::function<void(BluezPresenceTest&, FakeBluez&)> goes;
        std::function<void(BluezPresenceTest&, FakeBluez&)> comes_back;
        const char* log_line;
    } cases[] = {
        {"a USB adapter reset on resume: removed, registered again unpowered, then powered",
         [](BluezPresenceTest&, FakeBluez& fake) { fake.adapter_absent(); },
         [](BluezPresenceTest& test, FakeBluez& fake) {
             fake.adapter_appears(false);
             test.pass(1);
             fake.bluetooth_on();
             fake.phone_appears(kPhone, "Ann", "uid-1", "80");
         },
         "BlueZ: BlueZ removed the device: "},
        // BlueZ comes back with the devices of its cache, not heard yet.
        {"bluetoothd restarts", [](BluezPresenceTest&, FakeBluez& fake) { fake.bluetoothd_stops(); },
         [](BluezPresenceTest&, FakeBluez& fake) {
             fake.bluetoothd_starts();
             fake.adapter_appears(true);
             fake.cached_phone(kPhone, "Ann", "uid-1", "80");
             fake.report_rssi(kPhone, -52);
         },
         "BlueZ: BlueZ left the bus"},
    };
    fake.adapter_appears();
    start();
    auto phone = known_phone(kPhone);
    ASSERT_NE(phone, nullptr) << transcript();
    // start() has already posted one scan start and written one subscribed line, so both counters
    // begin at one and accumulate from case to case.
    int scans = 1;
    int subscribed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.goes(*this, fake);
        // The link is reported lost at once; the central asks for it again,
        // and the request waits.
        ASSERT_TRUE(wait_until([&] { return phone->peripheral()->state() == PeripheralState::connecting; }))
            << transcript();
        // While BlueZ or its adapter is gone, the central reports resetting, which is neither off
        // nor unsupported.
        EXPECT_EQ(BluetoothTestAccess::central().state(), CentralManagerState::resetting);
        EXPECT_FALSE(BluetoothTestAccess::central().isScanning());
        EXPECT_THAT(backend_lines(), HasSubstr(c.log_line));
        // Two seconds pass before BlueZ returns.
        pass(2);
        c.comes_back(*this, fake);
        ASSERT_TRUE(wait_until([&] { return posted(Bluetooth::DidStartScanningNotification) == scans + 1; }))
            << transcript();
        ++scans;
        // A new discovery of this program's own, on the BlueZ there is now.
        ASSERT_TRUE(wait_until([&] { return fake.calls("/org/bluez/hci0", "StartDiscovery") >= 1; }));
        EXPECT_TRUE(BluetoothTestAccess::central().isScanning());
        // The nth subscribed line overall, one more than the links made so far.
        ASSERT_TRUE(wait_for_line(kSubscribed, ++subscribed)) << transcript();
        EXPECT_EQ(phone->peripheral()->state(), PeripheralState::connected);
        // The phone's record is the same object as before, not a replacement.
        EXPECT_EQ(record(kPhone), phone) << "the same record, kept";

        // The battery refresh reads the objects BlueZ has now.
        const int charges = posted(Bluetooth::DidUpdateChargeForDeviceNotification);
        // Five seconds of clock reach the battery refresh, which must post one more charge update.
        advance(5);
        ASSERT_TRUE(wait_for_posted(Bluetooth::DidUpdateChargeForDeviceNotification, charges + 1)) << transcript();
    }
    EXPECT_EQ(off_or_unsupported(), 0) << transcript();
    // The backend log must name neither UnknownObject nor ReadValue, so no call went to an object
    // BlueZ no longer has.
    EXPECT_THAT(backend_lines(), Not(HasSubstr("UnknownObject")));
    EXPECT_THAT(backend_lines(), Not(HasSubstr("ReadValue")));
}

}  // namespace
}  // namespace bluez_testing
