/*
 * Exercises the simulated system facilities one at a time: a keychain keyed by service and account
 * with injectable failures, a login-item list, Bluetooth controller power tied to a simulated
 * Bluetooth world, power assertions, a bounded system log, and the listener list with its
 * subscriptions. Most tests follow the same order: build state, arm a failure through a setter,
 * then check both the returned status and the state left behind. Listeners are held through
 * subscription objects, and whether a listener still hears anything depends on that object's
 * lifetime.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"
#include "platform/simulated/system/simulated_bluetooth_controller_power.h"
#include "platform/simulated/system/simulated_keychain.h"
#include "platform/simulated/system/simulated_login_items.h"
#include "platform/simulated/system/simulated_power_assertions.h"
#include "platform/simulated/system/simulated_system_log.h"
#include "platform/system/listener_list.h"

namespace {

using platform::CentralManagerState;
using platform::KeychainError;
using platform::SimulatedKeychain;

// The code of a failed outcome; 0 for success.
template <class Outcome>
std::int32_t code_of(const Outcome& outcome) {
    return outcome.error() ? outcome.error()->code : 0;
}

// Items are keyed by the service and account pair, so an empty account is a key of its own and
// "other" misses. A second write replaces the data instead of adding an item, which is why
// item_count stays 1. Deleting twice fails the second time with the same not-found code as a
// missing read.
TEST(SimulatedKeychainTest, ReadsWritesAndDeletesItemsByServiceAndAccount) {
    SimulatedKeychain keychain;
    auto missing = keychain.read_password("svc", "");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error()->code, -25300);
    EXPECT_EQ(missing.error()->description, "The specified item could not be found in the keychain.");

    EXPECT_TRUE(keychain.write_password("svc", "", "first").ok());
    EXPECT_TRUE(keychain.write_password("svc", "", "second").ok());
    EXPECT_EQ(keychain.item_count(), 1u);
    auto read = keychain.read_password("svc", "");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), "second");
    EXPECT_EQ(code_of(keychain.read_password("svc", "other")), -25300);

    EXPECT_TRUE(keychain.delete_password("svc", "").ok());
    EXPECT_EQ(code_of(keychain.delete_password("svc", "")), -25300);
}

// store_item puts data straight into the simulated store without going through write_password.
// Empty data reads back as success holding nullopt, so callers have to treat ok-but-absent
// separately from not-found.
TEST(SimulatedKeychainTest, EmptyDataReadsAsNoTextWithoutError) {
    SimulatedKeychain keychain;
    keychain.store_item("svc", "", "");
    auto read = keychain.read_password("svc", "");
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), std::nullopt);
}

TEST(SimulatedKeychainTest, FailsOnDemandWithTheStatusGiven) {
    SimulatedKeychain keychain;
    keychain.store_item("svc", "", "kept");
    // The armed status comes back as a complete error: it equals with_status(-25308) and has a
    // description filled in.
    keychain.set_failure(SimulatedKeychain::Operation::read, KeychainError::kInteractionNotAllowed);
    auto read = keychain.read_password("svc", "");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(*read.error(), KeychainError::with_status(-25308));
    EXPECT_FALSE(read.error()->description.empty());
    // Disarms the read failure so the write scenarios below aren't affected by it.
    keychain.clear_failures();

    // A failed write has already removed the earlier item, as the layer deletes first.
    keychain.set_failure(SimulatedKeychain::Operation::write, KeychainError::kAuthFailed);
    // The armed status is returned unchanged as the write's code.
    EXPECT_EQ(code_of(keychain.write_password("svc", "", "new")), KeychainError::kAuthFailed);
    EXPECT_FALSE(keychain.has_item("svc", ""));
    // Write is disarmed before remove is armed, so the duplicate result below comes from the item
    // left in place and not from the add itself failing.
    keychain.clear_failure(SimulatedKeychain::Operation::write);

    // When the removal fails, adding meets the earlier item.
    keychain.store_item("svc", "", "kept");
    keychain.set_failure(SimulatedKeychain::Operation::remove, KeychainError::kAuthFailed);
    // The status returned is the add's duplicate-item error, not the armed removal status, and the
    // old data survives.
    EXPECT_EQ(code_of(keychain.write_password("svc", "", "new")), KeychainError::kDuplicateItem);
    EXPECT_EQ(keychain.item_data("svc", ""), "kept");
}

TEST(KeychainErrorTest, UnknownStatusStillHasAMessage) {
    // A status with no known text still gets a generic description that embeds the number.
    EXPECT_EQ(KeychainError::with_status(-4242).description, "Keychain error -4242.");
}

// Registration keeps insertion order and ignores a repeat of an identifier already present. With
// set_refuses_registration, register_item fails with the kRefusal text and leaves the list
// untouched, so "other" stays registered.
TEST(SimulatedLoginItemsTest, RegistersEachIdentifierOnceAndRefusesOnDemand) {
    platform::SimulatedLoginItems items;
    EXPECT_TRUE(items.register_item("com.example.other").ok());
    EXPECT_TRUE(items.register_item("com.example.helper").ok());
    EXPECT_TRUE(items.register_item("com.example.helper").ok());  // no duplicate
    EXPECT_EQ(items.items(), (std::vector<std::string>{"com.example.other", "com.example.helper"}));
    EXPECT_TRUE(items.is_registered("com.example.helper"));
    EXPECT_TRUE(items.unregister_item("com.example.helper").ok());
    EXPECT_FALSE(items.is_registered("com.example.helper"));
    items.set_refuses_registration(true);
    auto refused = items.register_item("com.example.helper");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error()->description, platform::SimulatedLoginItems::kRefusal);
    EXPECT_FALSE(items.is_registered("com.example.helper"));
    EXPECT_TRUE(items.is_registered("com.example.other"));
}

// on_change fires only when the powered state actually flips, whether set_powered or
// switch_by_user caused it, and the subscription must stay alive for the callback to run. Removing
// the controller also announces false and reports the world as unsupported.
TEST(SimulatedBluetoothControllerPowerTest, ListenersHearEveryChangeFromProgramsAndTheUser) {
    auto world = std::make_shared<platform::SimulatedBluetoothWorld>();
    platform::SimulatedBluetoothControllerPower power(world);
    std::vector<bool> heard;
    auto subscription = power.on_change([&](bool on) { heard.push_back(on); });
    // A fresh world starts powered on.
    EXPECT_TRUE(power.powered());
    EXPECT_TRUE(power.set_powered(false).ok());
    EXPECT_EQ(world->power(), CentralManagerState::powered_off);
    EXPECT_TRUE(power.set_powered(false).ok());  // unchanged: not announced
    power.switch_by_user(true);
    EXPECT_EQ(world->power(), CentralManagerState::powered_on);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));

    // Without a controller, set_powered fails with kNoController and the user switch changes
    // nothing, so heard gains only the single false caused by the removal.
    power.set_controller_present(false);
    EXPECT_FALSE(power.powered());
    EXPECT_EQ(world->power(), CentralManagerState::unsupported);
    auto refused = power.set_powered(true);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error()->description, platform::SimulatedBluetoothControllerPower::kNoController);
    power.switch_by_user(true);
    EXPECT_FALSE(power.powered());
    EXPECT_EQ(world->power(), CentralManagerState::unsupported);
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));

    // A controller put back starts off.
    power.set_controller_present(true);
    EXPECT_EQ(world->power(), CentralManagerState::powered_off);
    EXPECT_FALSE(power.powered());
}

// Each case sets the world's radio state directly after construction, and the power object reads
// its powered and present flags from that state instead of keeping its own. For example, resetting
// reads as present but not powered, and set_powered(true) then succeeds and moves the world to
// powered_on.
TEST(SimulatedBluetoothControllerPowerTest, TheSwitchAndTheRadioAreOneState) {
    struct Case {
        CentralManagerState radio;
        bool powered;
        bool present;
        CentralManagerState after_switching_on;
    };
    for (const Case& c : {
             Case{CentralManagerState::powered_on, true, true, CentralManagerState::powered_on},
             // Off however it went off: switching on turns the radio on.
             Case{CentralManagerState::powered_off, false, true, CentralManagerState::powered_on},
             Case{CentralManagerState::resetting, false, true, CentralManagerState::powered_on},
             // No controller to switch.
             Case{CentralManagerState::unsupported, false, false, CentralManagerState::unsupported},
         }) {
        // Labels any failure with the numeric radio state of the case.
        SCOPED_TRACE(static_cast<int>(c.radio));
        auto world = std::make_shared<platform::SimulatedBluetoothWorld>();
        platform::SimulatedBluetoothControllerPower power(world);
        world->set_power(c.radio);
        EXPECT_EQ(power.powered(), c.powered);
        EXPECT_EQ(power.controller_present(), c.present);
        EXPECT_EQ(power.set_powered(true).ok(), c.present);
        EXPECT_EQ(world->power(), c.after_switching_on);
    }
}

// Built without a world, the power object acts on whichever world is installed at the time of each
// call, not on the one installed at construction. install returns the world it replaced, and that
// world is put back at the end so later tests see what they had.
TEST(SimulatedBluetoothControllerPowerTest, WithoutAWorldOfItsOwnItSwitchesTheInstalledOne) {
    auto world = std::make_shared<platform::SimulatedBluetoothWorld>();
    auto previous = platform::SimulatedBluetoothWorld::install(world);
    platform::SimulatedBluetoothControllerPower power;
    EXPECT_TRUE(power.set_powered(false).ok());
    EXPECT_EQ(world->power(), CentralManagerState::powered_off);
    // One installed later is the one switched from then on.
    auto later = std::make_shared<platform::SimulatedBluetoothWorld>();
    platform::SimulatedBluetoothWorld::install(later);
    // The later world starts powered on, so powered() reflects it and not the earlier world left
    // off.
    EXPECT_TRUE(power.powered());
    power.switch_by_user(false);
    EXPECT_EQ(later->power(), CentralManagerState::powered_off);
    EXPECT_TRUE(power.set_powered(true).ok());
    EXPECT_EQ(later->power(), CentralManagerState::powered_on);
    EXPECT_EQ(world->power(), CentralManagerState::powered_off) << "the world no longer installed stays as it was";
    platform::SimulatedBluetoothWorld::install(previous);
}

// prevent_sleep hands out nonzero, distinct IDs and records the name under each one. Releasing an
// ID no longer held fails with kNotHeld but is still logged in releases(), which is why first
// appears twice. prevents_system_sleep stays true until the last held assertion is released.
TEST(SimulatedPowerAssertionsTest, CreatesReleasesAndFailsOnDemand) {
    platform::SimulatedPowerAssertions assertions;
    auto first = assertions.prevent_sleep("A");
    auto second = assertions.prevent_sleep("B");
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    EXPECT_NE(first.value(), 0u);
    EXPECT_NE(first.value(), second.value());
    EXPECT_EQ(assertions.held().at(first.value()).name, "A");
    EXPECT_TRUE(assertions.release(first.value()).ok());
    EXPECT_TRUE(assertions.prevents_system_sleep());  // B is still held
    EXPECT_EQ(code_of(assertions.release(first.value())), platform::SimulatedPowerAssertions::kNotHeld);
    EXPECT_EQ(assertions.releases(),
              (std::vector<platform::PowerAssertions::AssertionID>{first.value(), first.value()}));
    EXPECT_EQ(assertions.held().size(), 1u);
    EXPECT_TRUE(assertions.release(second.value()).ok());
    EXPECT_FALSE(assertions.prevents_system_sleep());

    // With a creation failure set, prevent_sleep fails with the given code and records no
    // assertion.
    assertions.set_creation_failure(-7);
    EXPECT_EQ(code_of(assertions.prevent_sleep("C")), -7);
    EXPECT_TRUE(assertions.held().empty());
}

// Lines are stored verbatim, so %s and %n stay as text and are not interpreted. The log holds
// kCapacity lines and drops the oldest when full: after kCapacity more writes the first line is
// gone and "0" is at the front, while the on_line listener heard all kCapacity + 1 writes.
TEST(SimulatedSystemLogTest, KeepsLinesAsWrittenWithinItsCapacity) {
    platform::SimulatedSystemLog log;
    std::vector<std::string> heard;
    auto subscription = log.on_line([&](const std::string& line) { heard.push_back(line); });
    log.write("100% %s %n done");
    EXPECT_EQ(log.lines().front(), "100% %s %n done");
    EXPECT_TRUE(log.contains_text("%n"));
    for (std::size_t i = 0; i < platform::SimulatedSystemLog::kCapacity; ++i) log.write(std::to_string(i));
    EXPECT_EQ(log.lines().size(), platform::SimulatedSystemLog::kCapacity);
    EXPECT_EQ(log.lines().front(), "0");
    EXPECT_EQ(heard.size(), platform::SimulatedSystemLog::kCapacity + 1);
    log.write(log.lines().front());  // a line of its own, written again
    EXPECT_EQ(log.lines().back(), "0");
}

// notify tolerates listeners unsubscribing during dispatch. first removes itself and second before
// second's turn, so notify(1) skips second, notify(2) reaches only third, and one listener
// remains.
TEST(ListenerListTest, ListenersMayRemoveThemselvesAndOthersWhileCalled) {
    platform::ListenerList<int> list;
    std::vector<std::string> calls;
    // The subscriptions are declared before the lambdas so that first's callback can reset them by
    // reference.
    platform::ListenerSubscription first, second, third;
    first = list.add([&](int v) {
        calls.push_back("first " + std::to_string(v));
        first.reset();
        second.reset();
    });
    second = list.add([&](int) { calls.push_back("second"); });
    third = list.add([&](int v) { calls.push_back("third " + std::to_string(v)); });
    list.notify(1);
    list.notify(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "third 1", "third 2"}));
    EXPECT_EQ(list.size(), 1u);
}

// A subscription may outlive its list: reset afterwards still works and leaves the subscription
// inactive.
TEST(ListenerListTest, SubscriptionMayOutliveItsList) {
    platform::ListenerSubscription subscription;
    {
        platform::ListenerList<> list;
        subscription = list.add([] {});
        EXPECT_TRUE(subscription.active());
    }
    subscription.reset();
    EXPECT_FALSE(subscription.active());
}

}  // namespace
