#pragma once

#include <optional>
#include <string>

#include "platform/runtime/facility.h"
#include "platform/system/keychain_error.h"
#include "platform/system/status.h"

namespace platform {

// Generic-password items of the user's default keychain, found by service and
// account. Failures carry the keychain's status code and its message
// (KeychainError::with_status); nothing throws.
class Keychain : public Facility<Keychain> {
public:
    static constexpr const char* kFacilityName = "keychain";

    virtual ~Keychain() = default;

    // The item's data as UTF-8 text; none when the data is empty. No such
    // item fails with code -25300 (KeychainError::kItemNotFound).
    virtual Result<std::optional<std::string>> read_password(const std::string& service,
                                                             const std::string& account) = 0;
    // Deletes any item of that service and account, whatever the outcome,
    // then adds one holding the password's UTF-8 bytes.
    virtual Status write_password(const std::string& service, const std::string& account,
                                  const std::string& password) = 0;
    // Deletes the item; a missing item is an error (-25300).
    virtual Status delete_password(const std::string& service, const std::string& account) = 0;
};

}  // namespace platform
