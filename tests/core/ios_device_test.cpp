/*
 * Tests the phone record IOSDevice under the virtual clock, and checks the companion app's service
 * identifier strings. The cases cover the blank starting values, charge formatting, and the signal
 * derived from the RSSI. They cover key-value reports for rssi, timeout and charge, including
 * reports for unchanged values. They cover the seconds counter that runs only while the record is
 * authorised and that an RSSI report resets. The last cases check that the counter stops with the
 * record, even when an observer drops the record's last owner mid-report.
 */
#include "core/ios_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/service_identifiers.h"
#include "platform/observation/key_value_observer.h"
#include "tests/support/test_support.h"

using platform::KeyValueChange;
using platform::KeyValueObserver;

namespace {

// One record, one observer and the log lines that watch_all() writes, fresh for each test.
class IOSDeviceTest : public testing_support::VirtualTimeTest {
protected:
    std::shared_ptr<IOSDevice> device = std::make_shared<IOSDevice>();
    KeyValueObserver observer;
    std::vector<std::string> log;

    // Records every change of the three observable keys, with the timeout
    // that the record shows while the observer runs.
    void watch_all() {
        // Only these three keys are watched, so setting name or subscribed adds no log line.
        for (const char* key : {"rssi", "timeout", "charge"}) {
            observer.observe(*device, key, [this](const KeyValueChange& change) {
                // A line reads like "rssi -100->-60 (timeout 0)". The timeout read here shows
                // whether a reset has already happened when each observer runs.
                log.push_back(change.key + " " + change.old_value.inspect() + "->" + change.new_value.inspect() +
                              " (timeout " + std::to_string(device->timeout()) + ")");
            });
        }
    }
};

}  // namespace

// Compares each identifier constant with a fixed text, so any change to one fails here.
TEST(ServiceIdentifiers, HoldTheCompanionAppsUuids) {
    EXPECT_STREQ(SERVICE_UUID, "B4D730BF-BF76-490F-B6E3-67907981AF8D");
    EXPECT_STREQ(NAME_CHAR_UUID, "BA97D8D6-4F6D-4615-9E78-D49C293EF701");
    EXPECT_STREQ(ID_CHAR_UUID, "17645AB6-AB8A-4EF0-B52D-A104CF09233D");
    EXPECT_STREQ(BATTERY_CHAR, "D7C72EE8-FED7-497F-B418-5601C799D19B");
}

// An RSSI of -100 gives a signal of 0, and a charge of -1 formats as "n/a".
TEST_F(IOSDeviceTest, ANewRecordStartsBlank) {
    EXPECT_EQ(device->identifier(), std::nullopt);
    EXPECT_EQ(device->name(), std::nullopt);
    EXPECT_EQ(device->unique_id(), std::nullopt);
    EXPECT_EQ(device->peripheral(), nullptr);
    EXPECT_EQ(device->battery_char(), nullptr);
    EXPECT_EQ(device->rssi(), -100);
    EXPECT_EQ(device->signal(), 0);
    EXPECT_EQ(device->charge(), -1);
    EXPECT_EQ(device->formatted_charge(), "n/a");
    EXPECT_EQ(device->timeout(), 0);
    EXPECT_FALSE(device->authorized());
    EXPECT_FALSE(device->subscribed());
    // scheduled_count() counts the timers pending on the virtual clock.
    EXPECT_EQ(clock().scheduled_count(), 0u) << "no counter runs before authorisation";
}

// One input and its expected text, shared by the charge and signal suites.
struct ReadingCase {
    int value;
    std::string expected;
};

// Lets gtest name each parameter as, for example, "57 -> 57%".
void PrintTo(const ReadingCase& c, std::ostream* os) {
    *os << c.value << " -> " << c.expected;
}

class IOSDeviceCharge : public IOSDeviceTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(IOSDeviceCharge, FormatsTheChargeForTheDeviceTable) {
    device->set_charge(GetParam().value);
    EXPECT_EQ(device->formatted_charge(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Charges, IOSDeviceCharge,
                         ::testing::Values(ReadingCase{-1, "n/a"}, ReadingCase{0, "0%"}, ReadingCase{57, "57%"},
                                           ReadingCase{100, "100%"}));

class IOSDeviceSignal : public IOSDeviceTest, public ::testing::WithParamInterface<ReadingCase> {};

// Signal is RSSI plus 100 with no clamp: -120 gives -20 and 7 gives 107.
TEST_P(IOSDeviceSignal, SignalIsRssiPlusAHundredUnclamped) {
    device->set_rssi(GetParam().value);
    EXPECT_EQ(std::to_string(device->signal()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Rssi, IOSDeviceSignal,
                         ::testing::Values(ReadingCase{-40, "60"}, ReadingCase{-100, "0"}, ReadingCase{-120, "-20"},
                                           ReadingCase{7, "107"}));

// Assigning the same value twice still reports twice, with equal old and new values.
TEST_F(IOSDeviceTest, EveryAssignmentOfAnObservableKeyIsReportedEvenWhenUnchanged) {
    watch_all();
    device->set_rssi(-60);
    device->set_rssi(-60);
    device->set_charge(80);
    device->set_charge(80);
    device->set_timeout(4);
    device->set_name("Phone");  // plain fields tell nobody
    device->set_subscribed(true);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "rssi -100->-60 (timeout 0)",
                       "rssi -60->-60 (timeout 0)",
                       "charge -1->80 (timeout 0)",
                       "charge 80->80 (timeout 0)",
                       "timeout 0->4 (timeout 4)",
                   }));
}

// Without authorisation there is no counter to reset, so the timeout keeps its 7.
TEST_F(IOSDeviceTest, AnRssiReportLeavesTheTimeoutOfARecordThatIsNotAuthorised) {
    device->set_timeout(7);
    watch_all();
    device->set_rssi(-50);
    EXPECT_EQ(device->timeout(), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"rssi -100->-50 (timeout 7)"}));
}

// The counter ticks once per second of virtual time: still 0 at 0.999 s, then 1, 2 and 3. The RSSI
// report at 3.5 s resets the counter to 0 only after the rssi observers ran, which still saw 3.
// The next tick arrives 0.5 s later at 4.0 s, so the reset does not move the tick schedule.
TEST_F(IOSDeviceTest, TheSecondsCounterReadsOneTwoThreeAndAnRssiReportResetsItAfterTheRssiObservers) {
    watch_all();
    device->set_authorized(true);
    EXPECT_EQ(device->timeout(), 0);
    std::vector<int> readings;
    advance(0.999);
    readings.push_back(device->timeout());
    for (int i = 0; i < 3; ++i) {
        advance(i == 0 ? 0.001 : 1.0);
        readings.push_back(device->timeout());
    }
    EXPECT_EQ(readings, (std::vector<int>{0, 1, 2, 3}));

    advance(0.5);
    device->set_rssi(-55);
    EXPECT_EQ(device->timeout(), 0);
    advance(0.5);
    EXPECT_EQ(device->timeout(), 1) << "counting goes on from 0";

    EXPECT_EQ(log, (std::vector<std::string>{
                       "timeout 0->1 (timeout 1)",
                       "timeout 1->2 (timeout 2)",
                       "timeout 2->3 (timeout 3)",
                       "rssi -100->-55 (timeout 3)",
                       "timeout 3->0 (timeout 0)",
                       "timeout 0->1 (timeout 1)",
                   }));
}

// The reset is reported even when it changes nothing, 0 to 0.
TEST_F(IOSDeviceTest, TheTimeoutObserversAreToldOfTheResetEvenWhenTheTimeoutWasZero) {
    device->set_authorized(true);
    watch_all();
    device->set_rssi(-70);
    device->set_rssi(-70);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "rssi -100->-70 (timeout 0)",
                       "timeout 0->0 (timeout 0)",
                       "rssi -70->-70 (timeout 0)",
                       "timeout 0->0 (timeout 0)",
                   }));
}

// Deauthorising cancels the timer and keeps the last count. A second deauthorisation must neither
// throw nor report an exception.
TEST_F(IOSDeviceTest, DeauthorisingStopsTheCounterAndKeepsTheLastValue) {
    device->set_authorized(true);
    advance(3);
    device->set_authorized(false);
    EXPECT_FALSE(device->authorized());
    advance(5);
    EXPECT_EQ(device->timeout(), 3);
    EXPECT_EQ(clock().scheduled_count(), 0u);

    device->set_authorized(false);  // again: nothing to cancel, nothing raised
    EXPECT_EQ(device->timeout(), 3);
    EXPECT_TRUE(reported_exceptions().empty());
}

// Authorising keeps the current count: 5 plus one tick gives 6.
TEST_F(IOSDeviceTest, StartingTheCounterDoesNotResetTheTimeout) {
    device->set_timeout(5);
    device->set_authorized(true);
    advance(1);
    EXPECT_EQ(device->timeout(), 6);
}

// The second start at 0.5 s replaces the first counter, so ticks fall at 1.5, 2.5 and 3.5 s and
// one timer stays scheduled.
TEST_F(IOSDeviceTest, AuthorisingTwiceLeavesOneCounter) {
    device->set_authorized(true);
    advance(0.5);
    device->set_authorized(true);
    EXPECT_EQ(clock().scheduled_count(), 1u);
    advance(3);
    EXPECT_EQ(device->timeout(), 3) << "one tick per second, counted from the second start";
    device->set_authorized(false);
    advance(3);
    EXPECT_EQ(device->timeout(), 3);
}

// Dropping the record cancels its timer, so later clock advances run nothing and raise nothing.
TEST_F(IOSDeviceTest, ADestroyedRecordsCounterStops) {
    device->set_authorized(true);
    advance(1);
    device.reset();
    EXPECT_EQ(clock().scheduled_count(), 0u);
    advance(3);
    EXPECT_TRUE(reported_exceptions().empty());
}

// The observer drops the only owner during the first timeout report, yet the tick finishes without
// further reports or ticks.
TEST_F(IOSDeviceTest, AnObserverMayDropTheLastOwnerOfTheRecordItIsToldAbout) {
    device->set_authorized(true);
    std::vector<std::string> seen;
    observer.observe(*device, "timeout", [&](const KeyValueChange& change) {
        seen.push_back("timeout " + change.new_value.inspect());
        device.reset();
    });
    advance(1);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"timeout 1"}));
    advance(3);
    EXPECT_EQ(seen.size(), 1u) << "the counter went with the record";

    // The same inside an RSSI report: the reset of the timeout still runs
    // on the record that the report was for.
    device = std::make_shared<IOSDevice>();
    device->set_authorized(true);
    advance(2);
    KeyValueObserver other;
    std::vector<std::string> order;
    other.observe(*device, "rssi", [&](const KeyValueChange&) {
        order.push_back("rssi");
        device.reset();
    });
    other.observe(*device, "timeout",
                  [&](const KeyValueChange& change) { order.push_back("timeout " + change.new_value.inspect()); });
    device->set_rssi(-30);
    EXPECT_EQ(order, (std::vector<std::string>{"rssi", "timeout 0"}));
    EXPECT_EQ(clock().scheduled_count(), 0u);
}
