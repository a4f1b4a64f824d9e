#pragma once

#include <cstdint>
#include <string>

#include "platform/system/status.h"

namespace platform {

// A failed keychain operation: the keychain's status code and, as its
// description, the system's message for that code.
struct KeychainError : SystemError {
    // Status codes the keychain layer reports.
    static constexpr std::int32_t kItemNotFound = -25300;
    static constexpr std::int32_t kDuplicateItem = -25299;
    static constexpr std::int32_t kAuthFailed = -25293;
    static constexpr std::int32_t kInteractionNotAllowed = -25308;
    static constexpr std::int32_t kNotAvailable = -25291;
    static constexpr std::int32_t kParam = -50;

    // An error of that code, described by the system's message for it.
    static KeychainError with_status(std::int32_t status);
    // The keychain error that a keychain operation failed with.
    static KeychainError from(const SystemError& error) { return KeychainError{error}; }
    // The system's message for a status code.
    static std::string message_for_status(std::int32_t status);

    friend bool operator==(const KeychainError&, const KeychainError&) = default;
};

}  // namespace platform
