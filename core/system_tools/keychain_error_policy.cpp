/*
 * Treats a keychain read's missing item as no error; passes every other error through.
 */
#include "core/system_tools/keychain_error_policy.h"

// Keeps every error as it is except kItemNotFound, which becomes none.
std::optional<platform::KeychainError> KeychainErrorPolicy::after_read(std::optional<platform::KeychainError> error) {
    if (error && error->code == platform::KeychainError::kItemNotFound) return std::nullopt;
    return error;
}
