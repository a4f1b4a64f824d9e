#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/listener_list.h"
#include "platform/simulated/system/simulated_bluetooth_controller_power.h"
#include "platform/simulated/system/simulated_keychain.h"
#include "platform/simulated/system/simulated_login_items.h"
#include "platform/simulated/system/simulated_power_assertions.h"
#include "platform/simulated/system/simulated_system_log.h"

namespace {

using platform::KeychainError;
using platform::SimulatedKeychain;

TEST(SimulatedKeychainTest, ReadsWritesAndDeletesItemsByServiceAndAccount) {
    SimulatedKeychain keychain;
    std::optional<KeychainError> error;
    EXPECT_EQ(keychain.read_generic_password("svc", "", error), std::nullopt);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, -25300);
    EXPECT_EQ(error->description, "The specified item could not be found in the keychain.");

    keychain.write_generic_password("svc", "", "first", error);
    EXPECT_FALSE(error.has_value());
    keychain.write_generic_password("svc", "", "second", error);
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(keychain.item_count(), 1u);
    EXPECT_EQ(keychain.read_generic_password("svc", "", error), "second");
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(keychain.read_generic_password("svc", "other", error), std::nullopt);
    EXPECT_EQ(error->code, -25300);

    keychain.delete_generic_password("svc", "", error);
    EXPECT_FALSE(error.has_value());
    keychain.delete_generic_password("svc", "", error);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, -25300);
}

TEST(SimulatedKeychainTest, EmptyDataReadsAsNoTextWithoutError) {
    SimulatedKeychain keychain;
    keychain.store_item("svc", "", "");
    std::optional<KeychainError> error = KeychainError::with_status(-1);
    EXPECT_EQ(keychain.read_generic_password("svc", "", error), std::nullopt);
    EXPECT_FALSE(error.has_value());
}

TEST(SimulatedKeychainTest, FailsOnDemandWithTheStatusGiven) {
    SimulatedKeychain keychain;
    keychain.store_item("svc", "", "kept");
    keychain.set_failure(SimulatedKeychain::Operation::read, KeychainError::kInteractionNotAllowed);
    std::optional<KeychainError> error;
    EXPECT_EQ(keychain.read_generic_password("svc", "", error), std::nullopt);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, KeychainError::with_status(-25308));
    EXPECT_FALSE(error->description.empty());
    keychain.clear_failures();

    // A failed write has already removed the earlier item, as the layer deletes first.
    keychain.set_failure(SimulatedKeychain::Operation::write, KeychainError::kAuthFailed);
    keychain.write_generic_password("svc", "", "new", error);
    EXPECT_EQ(error->code, KeychainError::kAuthFailed);
    EXPECT_FALSE(keychain.has_item("svc", ""));
    keychain.clear_failure(SimulatedKeychain::Operation::write);

    // When the removal fails, adding meets the earlier item.
    keychain.store_item("svc", "", "kept");
    keychain.set_failure(SimulatedKeychain::Operation::remove, KeychainError::kAuthFailed);
    keychain.write_generic_password("svc", "", "new", error);
    EXPECT_EQ(error->code, KeychainError::kDuplicateItem);
    EXPECT_EQ(keychain.item_data("svc", ""), "kept");
}

TEST(KeychainErrorTest, UnknownStatusStillHasAMessage) {
    EXPECT_EQ(KeychainError::with_status(-4242).description, "Keychain error -4242.");
}

TEST(SimulatedLoginItemsTest, EnabledItemRunsAsOnDemandJobLabelledWithItsIdentifier) {
    platform::SimulatedLoginItems items;
    items.add_job({{"Label", "com.example.other"}});
    EXPECT_TRUE(items.set_enabled("com.example.helper", true));
    EXPECT_TRUE(items.set_enabled("com.example.helper", true));  // no duplicate job
    auto jobs = items.copy_all_job_dictionaries();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[1].at("Label"), platform::Value("com.example.helper"));
    EXPECT_EQ(jobs[1].at("OnDemand"), platform::Value(true));
    EXPECT_TRUE(items.set_enabled("com.example.helper", false));
    EXPECT_FALSE(items.is_enabled("com.example.helper"));
    items.set_refuses_registration(true);
    EXPECT_FALSE(items.set_enabled("com.example.helper", true));
    EXPECT_FALSE(items.is_enabled("com.example.helper"));
}

TEST(SimulatedBluetoothControllerPowerTest, ListenersHearEveryChangeFromProgramsAndTheUser) {
    platform::SimulatedBluetoothControllerPower power;
    std::vector<bool> heard;
    auto subscription = power.on_change([&](bool on) { heard.push_back(on); });
    EXPECT_TRUE(power.powered());
    EXPECT_EQ(power.set_controller_power_state(0), 0);
    EXPECT_EQ(power.set_controller_power_state(0), 0);  // unchanged: not announced
    power.set_powered(true);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));

    power.set_controller_present(false);
    EXPECT_FALSE(power.powered());
    EXPECT_EQ(power.set_controller_power_state(1), platform::SimulatedBluetoothControllerPower::kNoController);
    power.set_powered(true);
    EXPECT_FALSE(power.powered());
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
}

TEST(SimulatedPowerAssertionsTest, CreatesReleasesAndFailsOnDemand) {
    platform::SimulatedPowerAssertions assertions;
    platform::PowerAssertions::AssertionID first = 0, second = 0;
    EXPECT_EQ(assertions.create_with_name("PreventSystemSleep", 255, "A", first), 0);
    EXPECT_EQ(assertions.create_with_name("PreventUserIdleDisplaySleep", 255, "B", second), 0);
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(assertions.prevents_system_sleep());
    EXPECT_EQ(assertions.release(first), 0);
    EXPECT_FALSE(assertions.prevents_system_sleep());
    EXPECT_EQ(assertions.release(first), platform::SimulatedPowerAssertions::kNotHeld);
    EXPECT_EQ(assertions.releases(), (std::vector<platform::PowerAssertions::AssertionID>{first, first}));
    EXPECT_EQ(assertions.held().size(), 1u);

    assertions.set_creation_failure(-7);
    platform::PowerAssertions::AssertionID untouched = 99;
    EXPECT_EQ(assertions.create_with_name("PreventSystemSleep", 255, "C", untouched), -7);
    EXPECT_EQ(untouched, 99u);
}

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

TEST(ListenerListTest, ListenersMayRemoveThemselvesAndOthersWhileCalled) {
    platform::ListenerList<int> list;
    std::vector<std::string> calls;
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
