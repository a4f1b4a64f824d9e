/*
 * Checks how the system tools keep a single password in the simulated keychain, and what they
 * leave in the process-wide last-error slot. Each read, write or remove replaces that slot, so
 * every check reads keychainError() right after the call it is about. Failures are injected per
 * operation on the simulated keychain, and a missing item counts as an error only when removing.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/core/system_tools_fixture.h"

namespace {

using platform::KeychainError;
using Operation = platform::SimulatedKeychain::Operation;

// The password lives under this service name with an empty account string.
constexpr const char* kService = "com.velmora.Tarnwick";

TEST_F(SystemToolsTest, NoStoredPasswordIsNoError) {
    EXPECT_EQ(TWSystemTools::passwordFromKeychain(), std::nullopt);
    EXPECT_EQ(TWSystemTools::keychainError(), std::nullopt);
}

// The second write replaces the first instead of adding an item, so the count stays at one, and
// its quote and backslash come back byte for byte.
TEST_F(SystemToolsTest, StoredPasswordIsOneItemOfTheServiceWithTheEmptyAccount) {
    TWSystemTools::setPasswordToKeychain("first");
    EXPECT_EQ(TWSystemTools::keychainError(), std::nullopt);
    TWSystemTools::setPasswordToKeychain("se\"cond\\");
    EXPECT_EQ(TWSystemTools::keychainError(), std::nullopt);
    EXPECT_EQ(system().keychain().item_count(), 1u);
    EXPECT_EQ(system().keychain().item_data(kService, ""), "se\"cond\\");
    EXPECT_EQ(TWSystemTools::passwordFromKeychain(), "se\"cond\\");
    EXPECT_EQ(TWSystemTools::keychainError(), std::nullopt);
}

// An empty stored password reads back as no password, and no error is recorded.
TEST_F(SystemToolsTest, EmptyStoredPasswordReadsAsNone) {
    TWSystemTools::setPasswordToKeychain("");
    EXPECT_EQ(TWSystemTools::keychainError(), std::nullopt);
    EXPECT_EQ(TWSystemTools::passwordFromKeychain(), std::nullopt);
    EXPECT_EQ(TWSystemTools::keychainError(), std::nullopt);
}

// An item exists, but every read fails with the injected status; the description is compared with
// the simulated keychain's own message for that code.
TEST_F(SystemToolsTest, OtherReadFailureReturnsNoneAndKeepsTheError) {
    system().keychain().store_item(kService, "", "stored");
    system().keychain().set_failure(Operation::read, KeychainError::kInteractionNotAllowed);
    EXPECT_EQ(TWSystemTools::passwordFromKeychain(), std::nullopt);
    ASSERT_TRUE(TWSystemTools::keychainError().has_value());
    EXPECT_EQ(TWSystemTools::keychainError()->code, -25308);
    EXPECT_EQ(TWSystemTools::keychainError()->description, KeychainError::message_for_status(-25308));
    // The next successful read clears it.
    system().keychain().clear_failures();
    EXPECT_EQ(TWSystemTools::passwordFromKeychain(), "stored");
    EXPECT_EQ(TWSystemTools::keychainError(), std::nullopt);
}

// The write reports the injected code, and it stays in the slot after the call.
TEST_F(SystemToolsTest, WriteFailureIsKept) {
    system().keychain().set_failure(Operation::write, KeychainError::kAuthFailed);
    TWSystemTools::setPasswordToKeychain("pw");
    ASSERT_TRUE(TWSystemTools::keychainError().has_value());
    EXPECT_EQ(TWSystemTools::keychainError()->code, KeychainError::kAuthFailed);
}

// Removing when nothing is stored is an error, unlike reading; once an item has been stored,
// removing it succeeds, clears the error and deletes the item.
TEST_F(SystemToolsTest, RemovingAMissingItemStaysAnError) {
    TWSystemTools::removePasswordFromKeychain();
    ASSERT_TRUE(TWSystemTools::keychainError().has_value());
    EXPECT_EQ(TWSystemTools::keychainError()->code, -25300);
    EXPECT_EQ(TWSystemTools::keychainError()->description, "The specified item could not be found in the keychain.");

    TWSystemTools::setPasswordToKeychain("pw");
    TWSystemTools::removePasswordFromKeychain();
    EXPECT_EQ(TWSystemTools::keychainError(), std::nullopt);
    EXPECT_FALSE(system().keychain().has_item(kService, ""));
}

// A later read that finds no item replaces the earlier remove error with none.
TEST_F(SystemToolsTest, OnlyTheLastKeychainErrorIsKept) {
    TWSystemTools::removePasswordFromKeychain();
    EXPECT_TRUE(TWSystemTools::keychainError().has_value());
    TWSystemTools::passwordFromKeychain();  // no item: no error
    EXPECT_EQ(TWSystemTools::keychainError(), std::nullopt);
}

}  // namespace
