/*
 * Builds keychain errors that pair a status code with a readable message. with_status looks the
 * message up in message_for_status, which knows the named codes and describes any other code by
 * its number.
 */
#include "platform/system/keychain_error.h"

namespace platform {

KeychainError KeychainError::with_status(std::int32_t status) {
    return KeychainError{SystemError{status, message_for_status(status)}};
}

std::string KeychainError::message_for_status(std::int32_t status) {
    switch (status) {
        case kItemNotFound:
            return "The specified item could not be found in the keychain.";
        case kDuplicateItem:
            return "The item already exists in the keychain.";
        case kAuthFailed:
            return "The keychain could not be unlocked.";
        case kInteractionNotAllowed:
            return "The keychain cannot ask the user right now.";
        case kNotAvailable:
            return "No keychain is available.";
        case kParam:
            return "An argument of the keychain operation was not valid.";
        default:
            // Any code not named above reads by number, e.g. status 7 gives "Keychain error 7.".
            return "Keychain error " + std::to_string(status) + ".";
    }
}

}  // namespace platform
