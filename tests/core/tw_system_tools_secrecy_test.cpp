#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/system_tools/unlock_script.h"
#include "tests/core/system_tools_fixture.h"

namespace {

// The password, and the form it takes inside the typing script, must reach the
// system only through the keychain, the identity check and the script runner,
// which types it in the process.
TEST_F(SystemToolsTest, PasswordNeverReachesALogAnErrorOrADiagnosticLine) {
    const std::string password = "Sup3r\"se\\cret";
    const std::string quoted = UnlockScript::quote(password);
    const auto contains_secret = [&](const std::string& text) {
        return text.find(password) != std::string::npos || text.find(quoted) != std::string::npos ||
               text.find("Sup3r") != std::string::npos;
    };

    testing_support::CapturedStdout captured;
    system().user().set_login_password(password);
    TWSystemTools::setPasswordToKeychain(password);
    EXPECT_TRUE(TWSystemTools::isPasswordValid(password));
    TWSystemTools::enableAutostart();
    TWSystemTools::lock();
    advance(1);
    auto stored = TWSystemTools::passwordFromKeychain();
    ASSERT_EQ(stored, password);
    TWSystemTools::unlockWithPassword(stored);
    advance(1);
    EXPECT_FALSE(system().screen().locked());  // the password was typed after all
    // A refused line (the runner is asked for something it does not know) is
    // not a path for the password either.
    auto refused = platform::ScriptRunner::shared().run("keystroke \"" + password + "\"");
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(contains_secret(refused.error()->description)) << refused.error()->description;
    const std::string output = captured.text();

    // Only the runner saw it: the typing line, then the return line.
    ASSERT_EQ(script_runs().size(), 3u);
    EXPECT_EQ(script_runs()[0].line, UnlockScript::password_script(password));
    EXPECT_FALSE(contains_secret(script_runs()[1].line));
    EXPECT_FALSE(system().system_log().lines().empty());
    for (const auto& line : system().system_log().lines()) EXPECT_FALSE(contains_secret(line)) << line;
    EXPECT_FALSE(contains_secret(output)) << output;
    for (const auto& line : reported_exceptions()) EXPECT_FALSE(contains_secret(line)) << line;
}

}  // namespace
