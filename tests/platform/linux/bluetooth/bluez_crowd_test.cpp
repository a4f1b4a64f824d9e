// A crowd of devices appearing at once (a lecture hall, a train): the bus lets
// one connection await only so many replies (the system bus: 128) and
// refuses every call beyond; the test bus's limit is set just above the
// central's own bound, so a central without one is refused here too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusPendingCall>
#include <csignal>
#include <vector>

#include "core/service_identifiers.h"
#include "platform/linux/bluetooth/bluez_central_manager.h"
#include "tests/platform/linux/bluetooth/bluez_fixture.h"

namespace bluez_testing {
namespace {

using platform::BluezCallQueue;
using ::testing::HasSubstr;
using ::testing::Not;

// All crowd addresses share these four bytes, and crowd_address(n) appends n as two more hex
// bytes: n = 300 gives 300 >> 8 = 1 and 300 & 0xFF = 0x2C, so "5C:4B:2A:19:01:2C", and n = 999
// gives "5C:4B:2A:19:03:E7".
const QString kCrowd = QStringLiteral("5C:4B:2A:19");
// The fourth byte 20 differs from the crowd's 19, so this address can never equal any
// crowd_address(n).
const QString kLinkedPhone = QStringLiteral("5C:4B:2A:20:00:01");
// The start of the bus daemon's LimitsExceeded text, looked for in its log rather than in the
// central's lines.
const char kBusRefusal[] = "The maximum number of pending replies";

QString crowd_address(int n) {
    return QStringLiteral("%1:%2:%3")
        .arg(kCrowd)
        .arg(n >> 8, 2, 16, QChar('0'))
        .arg(n & 0xFF, 2, 16, QChar('0'))
        .toUpper();
}

// A thousand phones appear together, which is far more calls than the central may have awaited at
// once, so it has to hold calls back and still reach every phone.
TEST_F(BluezTest, AThousandPhonesAppearingAtOnceAreAllConnectedAndReadWithNoCallRefused) {
    constexpr int kPhones = 1000;
    fake.adapter_appears();
    start();
    fake.phones_appear(kCrowd, kPhones);
    // Ten minutes of real time: the crowd is handled on the event loop, not on the virtual clock.
    ASSERT_TRUE(wait_until([&] { return static_cast<int>(Bluetooth::valid_devices().size()) == kPhones; }, 600000))
        << Bluetooth::valid_devices().size() << " phones known\n"
        << backend_lines();
    // Known first, subscribed a moment later.
    auto all_subscribed = [] {
        for (const auto& phone : Bluetooth::valid_devices())
            if (!phone->subscribed()) return false;
        return true;
    };
    ASSERT_TRUE(wait_until(all_subscribed, 60000));
    // Both ends and the middle of the crowd; each unique id is "uid-" with n in decimal, while its
    // address carries n in hex.
    for (int n : {0, 1, kPhones / 2, kPhones - 2, kPhones - 1}) {
        SCOPED_TRACE(n);
        auto phone = record(crowd_address(n));
        ASSERT_NE(phone, nullptr);
        EXPECT_EQ(phone->unique_id(), "uid-" + std::to_string(n));
        EXPECT_TRUE(phone->subscribed());
    }
    // devices() holds every record, valid or not, so no phone gained a second record.
    EXPECT_EQ(static_cast<int>(bluetooth().devices().size()), kPhones);
    EXPECT_EQ(lines_starting_with("Failed to connect to: "), 0);

    // The 5-second battery refresh reads all of them.
    const int charges = posted(Bluetooth::DidUpdateChargeForDeviceNotification);
    // Counted from before the step, so only reads caused by this refresh are counted.
    advance(5);
    ASSERT_TRUE(wait_until([&] { return posted(Bluetooth::DidUpdateChargeForDeviceNotification) == charges + kPhones; },
                           300000))
        << posted(Bluetooth::DidUpdateChargeForDeviceNotification) - charges << " read";

    // most_in_flight() equal to the bound, together with no refusals and a bus limit eight above
    // the bound, shows the queue filled up to its limit and never went past it.
    const auto& calls = bluez_central().calls();
    EXPECT_EQ(calls.refused(), 0);
    EXPECT_EQ(calls.most_in_flight(), BluezCallQueue::kMaxCallsInFlight) << "the bound was reached, and held";
    EXPECT_THAT(bus.daemon_log().toStdString(), Not(HasSubstr(kBusRefusal)));
    EXPECT_THAT(backend_lines(), Not(HasSubstr("failed")));
}

// Other calls on the same connection use up most of the bus's reply quota, so the central's calls
// are refused and must be sent again.
TEST_F(BluezTest, CallsTheBusRefusesAreSentAgain) {
    // The program's other D-Bus users hold replies of the same connection:
    // here, calls to a service that stopped answering.
    auto stalled = bus.start_mock({"com.example.Stalled", "/", "com.example.Stalled"}, "com.example.Stalled");
    // A stopped process cannot answer, so every Ping sent to it stays pending on the bus.
    ASSERT_EQ(::kill(static_cast<pid_t>(stalled->pid()), SIGSTOP), 0);
    std::vector<QDBusPendingCall> held;
    // kTestBusMaxReplies - 8 equals kMaxCallsInFlight, which leaves the central only eight replies
    // it may await; the ten-minute timeout keeps these pending for the whole test.
    for (int i = 0; i < kTestBusMaxReplies - 8; ++i)
        held.push_back(connection.asyncCall(
            QDBusMessage::createMethodCall("com.example.Stalled", "/", "org.freedesktop.DBus.Peer", "Ping"), 600000));

    constexpr int kPhones = 40;
    fake.adapter_appears();
    start();
    fake.phones_appear(kCrowd, kPhones);
    // Each step moves the clock by the retry delay, so refused calls go out again; at most 120 s
    // of virtual time.
    ASSERT_TRUE(wait_advancing([&] { return static_cast<int>(Bluetooth::valid_devices().size()) == kPhones; },
                               BluezCallQueue::kRefusedCallRetryDelay, 120))
        << Bluetooth::valid_devices().size() << " phones known\n"
        << backend_lines();
    EXPECT_GT(bluez_central().calls().refused(), 0);
    EXPECT_THAT(bus.daemon_log().toStdString(), HasSubstr(kBusRefusal));
    EXPECT_THAT(backend_lines(), HasSubstr("refused by the bus, sent again: The maximum number of pending replies per "
                                           "connection has been reached "
                                           "(org.freedesktop.DBus.Error.LimitsExceeded)"));
    EXPECT_EQ(lines_starting_with("Failed to connect to: "), 0);
    ::kill(static_cast<pid_t>(stalled->pid()), SIGCONT);
}

// A phone the program already knew and held a link to is served first while a crowd waits for its
// turn.
TEST_F(BluezTest, TheLinkedPhoneIsConnectedBeforeACrowdWaitingToBe) {
    constexpr int kPhones = 300;
    fake.adapter_appears();
    start();
    // Known and subscribed before the crowd appears, so it is already a record when its link
    // drops.
    auto linked = known_phone(kLinkedPhone, "uid-linked");
    ASSERT_NE(linked, nullptr) << transcript();
    linked->set_authorized(true);
    fake.phones_appear(kCrowd, kPhones);
    // The drop comes after the crowd, so the reconnection competes with 300 waiting phones.
    fake.link_drops(kLinkedPhone);
    ASSERT_TRUE(wait_until([&] { return linked->peripheral()->state() == platform::PeripheralState::connecting; }));
    ASSERT_TRUE(wait_until([&] { return linked->peripheral()->state() == platform::PeripheralState::connected; }))
        << transcript();
    const auto known = Bluetooth::valid_devices().size();
    // With 300 phones, kPhones / 3 is 100, so at most 100 devices in all may be known when the
    // linked phone connects.
    EXPECT_LT(known, 1u + kPhones / 3) << "the crowd waits behind the linked phone";
    ASSERT_TRUE(wait_until([&] { return Bluetooth::valid_devices().size() == 1u + kPhones; }, 300000));
    // Undone before the test ends, since it was set only for this test.
    linked->set_authorized(false);
}

}  // namespace
}  // namespace bluez_testing
