#include "platform/simulated/system/simulated_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "platform/system/bluetooth_controller_power.h"
#include "platform/system/bundle_loader.h"
#include "platform/system/device_registry.h"
#include "platform/system/identity_authority.h"
#include "platform/system/keychain.h"
#include "platform/system/login_items.h"
#include "platform/system/power_assertions.h"
#include "platform/system/process_runner.h"
#include "platform/system/system_log.h"
#include "tests/support/test_support.h"

namespace {

using platform::SimulatedSystem;

class SimulatedSystemTest : public testing_support::VirtualTimeTest {
protected:
    SimulatedSystemTest() : previous(SimulatedSystem::install(system)) {}
    ~SimulatedSystemTest() override { SimulatedSystem::install(previous); }

    std::shared_ptr<SimulatedSystem> system = std::make_shared<SimulatedSystem>();
    std::shared_ptr<SimulatedSystem> previous;
};

TEST_F(SimulatedSystemTest, InstallMakesItTheBackendOfEveryFacility) {
    EXPECT_EQ(&platform::BundleLoader::shared(), &system->bundle_loader());
    EXPECT_EQ(&platform::DeviceRegistry::shared(), &system->device_registry());
    EXPECT_EQ(&platform::ProcessRunner::shared(), &system->process_runner());
    EXPECT_EQ(&platform::IdentityAuthority::shared(), &system->identity_authority());
    EXPECT_EQ(&platform::Keychain::shared(), &system->keychain());
    EXPECT_EQ(&platform::LoginItems::shared(), &system->login_items());
    EXPECT_EQ(&platform::BluetoothControllerPower::shared(), &system->bluetooth_power());
    EXPECT_EQ(&platform::PowerAssertions::shared(), &system->power_assertions());
    EXPECT_EQ(&platform::ProcessActivity::shared(), &system->process_activity());
    EXPECT_EQ(&platform::SystemLog::shared(), &system->system_log());
    EXPECT_EQ(SimulatedSystem::installed(), system);
}

// Installing none clears every facility: nothing falls back to a fresh
// simulated system behind the program's back.
TEST_F(SimulatedSystemTest, InstallingNoneLeavesEveryFacilityWithoutBackend) {
    SimulatedSystem::install(nullptr);
    EXPECT_EQ(SimulatedSystem::installed(), nullptr);
    EXPECT_FALSE(platform::BundleLoader::installed());
    EXPECT_FALSE(platform::DeviceRegistry::installed());
    EXPECT_FALSE(platform::ProcessRunner::installed());
    EXPECT_FALSE(platform::IdentityAuthority::installed());
    EXPECT_FALSE(platform::Keychain::installed());
    EXPECT_FALSE(platform::LoginItems::installed());
    EXPECT_FALSE(platform::BluetoothControllerPower::installed());
    EXPECT_FALSE(platform::PowerAssertions::installed());
    EXPECT_FALSE(platform::ProcessActivity::installed());
    EXPECT_FALSE(platform::SystemLog::installed());
    EXPECT_THROW(platform::Keychain::shared(), std::logic_error);
    EXPECT_EQ(SimulatedSystem::installed(), nullptr);
}

TEST_F(SimulatedSystemTest, ScreenLockBundleActionLocksTheScreen) {
    auto bundle = platform::BundleLoader::shared().bundle_with_path(SimulatedSystem::kScreenLockBundlePath);
    ASSERT_NE(bundle, nullptr);
    auto principal = bundle->principal_class();
    ASSERT_NE(principal, nullptr);
    EXPECT_EQ(principal->name(), SimulatedSystem::kScreenLockPrincipalClass);
    auto instance = principal->alloc_init();
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->responds_to_selector("_lockScreenMenuHit:"));
    EXPECT_FALSE(instance->responds_to_selector("lockScreen:"));
    instance->perform_selector_with_object("lockScreen:", {});
    EXPECT_FALSE(system->screen().locked());
    instance->perform_selector_with_object("_lockScreenMenuHit:", {});
    EXPECT_TRUE(system->screen().locked());
    EXPECT_EQ(system->bundle_loader().instances_made(), 1u);
    EXPECT_EQ(system->bundle_loader().actions_performed(), 1u);
}

TEST_F(SimulatedSystemTest, BundlesCanBeMissingOrLackAPrincipalClass) {
    auto& loader = system->bundle_loader();
    loader.remove_bundle(SimulatedSystem::kScreenLockBundlePath);
    EXPECT_EQ(loader.bundle_with_path(SimulatedSystem::kScreenLockBundlePath), nullptr);
    loader.add_bundle("/some/Plugin.bundle", std::nullopt);
    auto bundle = loader.bundle_with_path("/some/Plugin.bundle");
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->path(), "/some/Plugin.bundle");
    EXPECT_EQ(bundle->principal_class(), nullptr);
}

TEST_F(SimulatedSystemTest, DisplayEntryWakesTheDisplayAndIsReleasedWhenDropped) {
    system->screen().sleep_display();
    {
        auto entry = platform::DeviceRegistry::shared().entry_from_path(SimulatedSystem::kDisplayEntryPath);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(system->device_registry().entries_held(), 1u);
        EXPECT_FALSE(entry->set_property("IORequestIdle", platform::Value(1)));
        EXPECT_FALSE(entry->set_property("Other", platform::Value(false)));
        EXPECT_FALSE(system->screen().display_awake());
        EXPECT_TRUE(entry->set_property("IORequestIdle", platform::Value(false)));
        EXPECT_TRUE(system->screen().display_awake());
    }
    EXPECT_EQ(system->device_registry().entries_held(), 0u);
    system->device_registry().remove_entry(SimulatedSystem::kDisplayEntryPath);
    EXPECT_EQ(platform::DeviceRegistry::shared().entry_from_path(SimulatedSystem::kDisplayEntryPath), nullptr);
}

TEST_F(SimulatedSystemTest, RunnerRecordsRunsWithoutWhatWasOnStandardInput) {
    auto& runner = platform::ProcessRunner::shared();
    auto outcome = runner.run("/usr/bin/osascript", {"-e", "tell application \"System Events\" to keystroke return"},
                              std::nullopt);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exit_status, 0);
    auto missing = runner.run("/bin/nothing", {"x"}, std::string("input"));
    EXPECT_FALSE(missing.started);
    const auto& runs = system->process_runner().runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].program, "/usr/bin/osascript");
    EXPECT_FALSE(runs[0].had_standard_input);
    EXPECT_EQ(runs[1].arguments, std::vector<std::string>{"x"});
    EXPECT_TRUE(runs[1].had_standard_input);
    EXPECT_FALSE(runs[1].outcome.started);
}

TEST_F(SimulatedSystemTest, UserOfTheEffectiveIdAuthenticatesOnceAPasswordIsSet) {
    auto& authority = platform::IdentityAuthority::shared();
    auto identity = authority.user_identity_with_posix_uid(::geteuid());
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->posix_name(), "user");
    EXPECT_FALSE(identity->authenticate_with_password(""));
    system->user().set_login_password("open sesame");
    EXPECT_TRUE(identity->authenticate_with_password("open sesame"));
    EXPECT_FALSE(identity->authenticate_with_password("open sesame "));
    EXPECT_EQ(system->user().authentication_count(), 3u);
    EXPECT_EQ(authority.user_identity_with_posix_uid(::geteuid() + 1), nullptr);
}

}  // namespace
