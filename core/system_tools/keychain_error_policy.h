#pragma once

#include <optional>

#include "platform/system/keychain_error.h"

// Which keychain errors the system tools keep as their last error.
class KeychainErrorPolicy {
public:
    // After a read, a missing item is no error: no password stored yet is a
    // normal state. Writes and deletions keep their error as it is, a missing
    // item included.
    static std::optional<platform::KeychainError> after_read(std::optional<platform::KeychainError> error);
};
