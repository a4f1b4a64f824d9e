/*
 * Checks that after_read turns no error, and also status -25300, into no error, while any other
 * status comes back unchanged.
 */
#include "core/system_tools/keychain_error_policy.h"

#include <gtest/gtest.h>

namespace {

using platform::KeychainError;

TEST(KeychainErrorPolicyTest, MissingItemIsNoErrorAfterARead) {
    EXPECT_EQ(KeychainErrorPolicy::after_read(std::nullopt), std::nullopt);
    EXPECT_EQ(KeychainErrorPolicy::after_read(KeychainError::with_status(-25300)), std::nullopt);
}

TEST(KeychainErrorPolicyTest, EveryOtherReadErrorIsKept) {
    // These include -25299, right next to the dropped status.
    for (int code : {-25299, -25308, -25293, -50, -1, 1}) {
        auto error = KeychainError::with_status(code);
        EXPECT_EQ(KeychainErrorPolicy::after_read(error), error) << code;
    }
}

}  // namespace
