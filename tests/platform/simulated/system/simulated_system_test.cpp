/*
 * Tests the simulated system that bundles the simulated facilities behind the shared accessors of
 * the platform interfaces. install returns the system it replaced, and the fixture installs a
 * fresh one before each test and puts the previous one back afterwards. Through those accessors
 * the tests check that locking, waking, following the screen state, running scripts and checking
 * passwords all act on the one simulated screen and user held by the system.
 */
#include "platform/simulated/system/simulated_system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/bluetooth_controller_power.h"
#include "platform/system/display_waker.h"
#include "platform/system/identity_authority.h"
#include "platform/system/keychain.h"
#include "platform/system/login_items.h"
#include "platform/system/power_assertions.h"
#include "platform/system/screen_locker.h"
#include "platform/system/screen_state.h"
#include "platform/system/script_runner.h"
#include "platform/system/system_log.h"
#include "tests/support/test_support.h"

namespace {

using platform::SimulatedSystem;

class SimulatedSystemTest : public testing_support::VirtualTimeTest {
protected:
    // Members are initialised in declaration order, so system already exists when install is
    // called to set previous.
    SimulatedSystemTest() : previous(SimulatedSystem::install(system)) {}
    ~SimulatedSystemTest() override { SimulatedSystem::install(previous); }

    std::shared_ptr<SimulatedSystem> system = std::make_shared<SimulatedSystem>();
    std::shared_ptr<SimulatedSystem> previous;
};

TEST_F(SimulatedSystemTest, InstallMakesItTheBackendOfEveryFacility) {
    // The screen locker, display waker and screen state all resolve to the same screen_controls
    // object.
    EXPECT_EQ(&platform::ScreenLocker::shared(), &system->screen_controls());
    EXPECT_EQ(&platform::DisplayWaker::shared(), &system->screen_controls());
    EXPECT_EQ(&platform::ScreenState::shared(), &system->screen_controls());
    EXPECT_EQ(&platform::ScriptRunner::shared(), &system->script_interpreter());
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
    EXPECT_FALSE(platform::ScreenLocker::installed());
    EXPECT_FALSE(platform::DisplayWaker::installed());
    EXPECT_FALSE(platform::ScreenState::installed());
    EXPECT_FALSE(platform::ScriptRunner::installed());
    EXPECT_FALSE(platform::IdentityAuthority::installed());
    EXPECT_FALSE(platform::Keychain::installed());
    EXPECT_FALSE(platform::LoginItems::installed());
    EXPECT_FALSE(platform::BluetoothControllerPower::installed());
    EXPECT_FALSE(platform::PowerAssertions::installed());
    EXPECT_FALSE(platform::ProcessActivity::installed());
    EXPECT_FALSE(platform::SystemLog::installed());
    // shared() on a facility with no backend throws std::logic_error instead of creating one.
    EXPECT_THROW(platform::Keychain::shared(), std::logic_error);
    EXPECT_EQ(SimulatedSystem::installed(), nullptr);
}

TEST_F(SimulatedSystemTest, TheScreenFacilitiesLockWakeAndFollowTheOneScreen) {
    auto& state = platform::ScreenState::shared();
    // locked() is optional; here it has a value, false before lock_screen and true after.
    EXPECT_EQ(state.locked(), std::optional<bool>(false));
    EXPECT_TRUE(platform::ScreenLocker::shared().lock_screen().ok());
    EXPECT_TRUE(system->screen().locked());
    EXPECT_EQ(state.locked(), std::optional<bool>(true));
    EXPECT_EQ(system->screen().lock_requests(), 1u);

    system->screen().sleep_display();
    EXPECT_TRUE(platform::DisplayWaker::shared().wake_display().ok());
    EXPECT_TRUE(system->screen().display_awake());

    {
        // Each live handle from follow counts as a follower; leaving the block destroys both and
        // the count returns to zero.
        auto first = state.follow();
        auto second = state.follow();
        EXPECT_EQ(system->screen_controls().followers(), 2u);
    }
    EXPECT_EQ(system->screen_controls().followers(), 0u);
}

// With locking and waking unavailable both calls fail without touching the screen, and
// lock_failures counts the failed lock request.
TEST_F(SimulatedSystemTest, AnUnavailableLockerOrWakerFailsAndChangesNothing) {
    system->screen_controls().set_lock_available(false);
    system->screen_controls().set_display_waker_available(false);
    system->screen().sleep_display();
    EXPECT_FALSE(platform::ScreenLocker::shared().lock_screen().ok());
    EXPECT_FALSE(platform::DisplayWaker::shared().wake_display().ok());
    EXPECT_FALSE(system->screen().locked());
    EXPECT_FALSE(system->screen().display_awake());
    EXPECT_EQ(system->screen_controls().lock_failures(), 1u);
}

TEST_F(SimulatedSystemTest, TheScriptRunnerTypesOnTheScreen) {
    system->user().set_login_password("pw");
    system->screen().lock_by_user();
    auto& runner = platform::ScriptRunner::shared();
    EXPECT_TRUE(runner.run("tell application \"System Events\" to keystroke \"pw\"").ok());
    EXPECT_TRUE(runner.run("tell application \"System Events\" to keystroke return").ok());
    EXPECT_FALSE(system->screen().locked());
    EXPECT_EQ(system->script_interpreter().scripts_run(), 2u);
}

// The system's user has the POSIX name "user" and answers for the process's effective uid. With no
// password set, even an empty one is refused, the three checks of that uid give an authentication
// count of 3, and another uid gets false.
TEST_F(SimulatedSystemTest, UserOfTheEffectiveIdAuthenticatesOnceAPasswordIsSet) {
    auto& authority = platform::IdentityAuthority::shared();
    EXPECT_EQ(system->user().posix_name(), "user");
    EXPECT_EQ(authority.check_password(::geteuid(), "").value(), false);
    system->user().set_login_password("open sesame");
    EXPECT_EQ(authority.check_password(::geteuid(), "open sesame").value(), true);
    EXPECT_EQ(authority.check_password(::geteuid(), "open sesame ").value(), false);
    EXPECT_EQ(system->user().authentication_count(), 3u);
    EXPECT_EQ(authority.check_password(::geteuid() + 1, "open sesame").value(), false);
}

// Checks made later answer on the clock: a right password at the next turn
// of the main queue, a wrong one only after the delay pam_unix keeps.
TEST_F(SimulatedSystemTest, AnswersOfChecksMadeLaterComeOnTheClockAWrongOneLate) {
    system->user().set_login_password("open sesame");
    auto& authority = system->identity_authority();
    std::vector<std::string> answers;
    auto ask = [&](const std::string& password) {
        // The callback captures password by value because ask's parameter is gone by the time the
        // answer arrives.
        authority.check_password_later(::geteuid(), password, [&answers, password](const platform::Result<bool>& r) {
            answers.push_back(password + (r.value() ? " yes" : " no"));
        });
    };
    ask("wrong");
    ask("open sesame");
    EXPECT_TRUE(answers.empty());
    // The right answer is delivered although it was asked second, while the wrong one keeps
    // waiting.
    run_pending();
    EXPECT_EQ(answers, (std::vector<std::string>{"open sesame yes"}));
    // The wrong answer arrives exactly at kWrongPasswordDelay and not 0.01 earlier.
    advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay - 0.01);
    EXPECT_EQ(answers.size(), 1u);
    advance(0.01);
    EXPECT_EQ(answers, (std::vector<std::string>{"open sesame yes", "wrong no"}));
    // With a delay of zero, a wrong answer also comes with the next run_pending.
    authority.set_wrong_password_delay(0);
    ask("wrong again");
    run_pending();
    EXPECT_EQ(answers.back(), "wrong again no");
}

}  // namespace
