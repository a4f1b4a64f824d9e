/*
 * Checks the system tools' remaining services against the simulated system. These are the password
 * check for the effective user, blocking and answered later on the main queue; registering the
 * launcher as a login item, with the log lines that produces; Bluetooth power; the single sleep
 * assertion the tools keep in process-wide state; and crash, which must end the process by a trap.
 * The fixture releases any assertion still held after each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/core/system_tools_fixture.h"

namespace {

// The launcher's bundle identifier; the tools' HelperApp constant must equal it.
constexpr const char* kLauncher = "com.velmora.Tarnwick-app-launcher";

TEST(HelperAppTest, IsTheLaunchersBundleIdentifier) {
    EXPECT_STREQ(HelperApp, kLauncher);
}

// The check uses the account of geteuid(); before a login password is set even the empty string
// fails, and once that account is removed no password is valid.
TEST_F(SystemToolsTest, PasswordIsCheckedAgainstTheEffectiveUser) {
    EXPECT_FALSE(TWSystemTools::isPasswordValid(""));  // no login password yet
    system().user().set_login_password("login pw");
    EXPECT_TRUE(TWSystemTools::isPasswordValid("login pw"));
    EXPECT_FALSE(TWSystemTools::isPasswordValid("login"));
    EXPECT_FALSE(TWSystemTools::isPasswordValid(""));
    system().identity_authority().remove_account(::geteuid());
    EXPECT_FALSE(TWSystemTools::isPasswordValid("login pw"));
}

// The same question answered on the main queue, without blocking: the
// answer comes once, a wrong password's only after the system's delay, and
// a user without an account is no valid password.
TEST_F(SystemToolsTest, APasswordCheckedWithoutBlockingIsAnsweredOnTheMainQueueOnce) {
    // Trace: run_pending runs queued work without moving time, so the right password is answered
    // at once. The wrong one, asked first, is answered only after the delay.
    system().user().set_login_password("login pw");
    std::vector<std::string> answers;
    auto ask = [&answers](const std::string& password) {
        TWSystemTools::isPasswordValid_completionHandler(password, [&answers, password](bool valid) {
            answers.push_back(password + (valid ? " valid" : " not valid"));
        });
    };
    ask("login");
    ask("login pw");
    EXPECT_TRUE(answers.empty());
    run_pending();
    EXPECT_EQ(answers, (std::vector<std::string>{"login pw valid"}));
    advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay);
    EXPECT_EQ(answers, (std::vector<std::string>{"login pw valid", "login not valid"}));
    // With the account gone, the answer comes within the delay plus ten seconds, and only once, so
    // the list grows to exactly three.
    system().identity_authority().remove_account(::geteuid());
    ask("login pw");
    advance(platform::SimulatedIdentityAuthority::kWrongPasswordDelay);
    advance(10);
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers.back(), "login pw not valid");
}

// A program without an identity backend is broken, not a wrong password.
TEST_F(SystemToolsTest, PasswordCheckWithoutAnIdentityBackendIsAnError) {
    system().user().set_login_password("login pw");
    // install returns the backend it replaces; with none installed the check throws logic_error,
    // and putting the old one back makes it work again.
    auto backend = platform::IdentityAuthority::install(nullptr);
    EXPECT_THROW(TWSystemTools::isPasswordValid("login pw"), std::logic_error);
    platform::IdentityAuthority::install(backend);
    EXPECT_TRUE(TWSystemTools::isPasswordValid("login pw"));
}

// Expected log order: add succeeded, remove succeeded, then, with registration refused, add failed
// and remove failed. The refused add leaves autostart off.
TEST_F(SystemToolsTest, AutostartRegistersTheLauncherAndLogsTheOutcome) {
    EXPECT_FALSE(TWSystemTools::isAutoStartEnabled());
    TWSystemTools::enableAutostart();
    EXPECT_TRUE(TWSystemTools::isAutoStartEnabled());
    EXPECT_TRUE(system().login_items().is_enabled(kLauncher));
    TWSystemTools::disableAutostart();
    EXPECT_FALSE(TWSystemTools::isAutoStartEnabled());

    system().login_items().set_refuses_registration(true);
    TWSystemTools::enableAutostart();
    TWSystemTools::disableAutostart();
    EXPECT_FALSE(TWSystemTools::isAutoStartEnabled());

    // Each line is compared as exact text, and the list must hold no other lines.
    const std::vector<std::string> expected = {
        "Successfully added Helper Login App to launch at login items list.",
        "Successfully removed Helper Login App from launch at login items list.",
        "Couldn't add Helper Login App to launch at login items list. Make sure app is running from /Applications or "
        "~/Applications",
        "Couldn't remove Helper Login App from launch at login items list.",
    };
    EXPECT_EQ(std::vector<std::string>(system().system_log().lines().begin(), system().system_log().lines().end()),
              expected);
}

// Only the launcher's own registration counts, and disabling it leaves the other item registered.
TEST_F(SystemToolsTest, AutostartAnswersWhetherTheLauncherItselfIsRegistered) {
    ASSERT_TRUE(system().login_items().register_item("com.velmora.Other").ok());
    EXPECT_FALSE(TWSystemTools::isAutoStartEnabled());
    ASSERT_TRUE(system().login_items().register_item(kLauncher).ok());
    EXPECT_TRUE(TWSystemTools::isAutoStartEnabled());
    TWSystemTools::disableAutostart();
    EXPECT_FALSE(TWSystemTools::isAutoStartEnabled());
    EXPECT_TRUE(system().login_items().is_enabled("com.velmora.Other"));
}

// on_change reports each change in order; once the controller is gone, enabling neither throws nor
// powers anything on.
TEST_F(SystemToolsTest, BluetoothPowerReachesTheController) {
    std::vector<bool> heard;
    auto subscription = system().bluetooth_power().on_change([&](bool on) { heard.push_back(on); });
    TWSystemTools::disableBluetooth();
    EXPECT_FALSE(system().bluetooth_power().powered());
    TWSystemTools::enableBluetooth();
    EXPECT_TRUE(system().bluetooth_power().powered());
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    system().bluetooth_power().set_controller_present(false);
    EXPECT_NO_THROW(TWSystemTools::enableBluetooth());
    EXPECT_FALSE(system().bluetooth_power().powered());
}

TEST_F(SystemToolsTest, SleepAssertionIsTakenWithItsName) {
    // An ID of zero means the tools hold no assertion.
    EXPECT_EQ(TWSystemTools::assertionID(), 0u);
    EXPECT_TRUE(TWSystemTools::preventSystemSleep());
    auto id = TWSystemTools::assertionID();
    EXPECT_NE(id, 0u);
    const auto& held = system().power_assertions().held();
    ASSERT_EQ(held.count(id), 1u);
    EXPECT_EQ(held.at(id).name, "Tarnwick is On");
    EXPECT_TRUE(system().power_assertions().prevents_system_sleep());
}

// The second allow finds the ID already zero, so exactly one release is recorded.
TEST_F(SystemToolsTest, AllowingSleepTwiceReleasesTheAssertionOnce) {
    TWSystemTools::preventSystemSleep();
    auto id = TWSystemTools::assertionID();
    TWSystemTools::allowSystemSleep();
    TWSystemTools::allowSystemSleep();
    EXPECT_EQ(TWSystemTools::assertionID(), 0u);
    EXPECT_EQ(system().power_assertions().releases(), std::vector<platform::PowerAssertions::AssertionID>{id});
    EXPECT_FALSE(system().power_assertions().prevents_system_sleep());
}

TEST_F(SystemToolsTest, AllowingSleepWithoutAssertionReleasesNothing) {
    TWSystemTools::allowSystemSleep();
    EXPECT_EQ(TWSystemTools::assertionID(), 0u);
    EXPECT_TRUE(system().power_assertions().releases().empty());
}

// A failed creation answers false and resets the ID to zero, even though an assertion was held
// before.
TEST_F(SystemToolsTest, FailedAssertionAnswersFalseAndHoldsNone) {
    TWSystemTools::preventSystemSleep();
    system().power_assertions().set_creation_failure(-536870212);
    EXPECT_FALSE(TWSystemTools::preventSystemSleep());
    EXPECT_EQ(TWSystemTools::assertionID(), 0u);
}

// Taking a second assertion releases the first, so releases list first, then second after allowing
// sleep, and nothing is held at the end.
TEST_F(SystemToolsTest, ASecondAssertionReleasesTheFirstSoNoneIsLeftBehind) {
    TWSystemTools::preventSystemSleep();
    auto first = TWSystemTools::assertionID();
    TWSystemTools::preventSystemSleep();
    auto second = TWSystemTools::assertionID();
    EXPECT_NE(first, second);
    EXPECT_EQ(system().power_assertions().releases(), std::vector<platform::PowerAssertions::AssertionID>{first});
    EXPECT_EQ(system().power_assertions().held().count(first), 0u);
    TWSystemTools::allowSystemSleep();
    EXPECT_EQ(system().power_assertions().releases(),
              (std::vector<platform::PowerAssertions::AssertionID>{first, second}));
    EXPECT_TRUE(system().power_assertions().held().empty());
    EXPECT_FALSE(system().power_assertions().prevents_system_sleep());
}

// Even when creating the second fails, the first is released, so none is held and the ID is zero.
TEST_F(SystemToolsTest, AFailedSecondAssertionStillReleasesTheFirst) {
    TWSystemTools::preventSystemSleep();
    auto first = TWSystemTools::assertionID();
    system().power_assertions().set_creation_failure(-536870212);
    EXPECT_FALSE(TWSystemTools::preventSystemSleep());
    EXPECT_EQ(TWSystemTools::assertionID(), 0u);
    EXPECT_EQ(system().power_assertions().held().count(first), 0u);
}

TEST(SystemToolsDeathTest, CrashEndsTheProcessWithATrap) {
    // The threadsafe style re-runs the test binary for the child process; the empty pattern
    // accepts any standard error output.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The trap instruction raises SIGILL on x86 and SIGTRAP on ARM.
    const auto killed_by_trap = [](int status) {
        return WIFSIGNALED(status) && (WTERMSIG(status) == SIGILL || WTERMSIG(status) == SIGTRAP);
    };
    EXPECT_EXIT(TWSystemTools::crash(), killed_by_trap, "");
}

}  // namespace
