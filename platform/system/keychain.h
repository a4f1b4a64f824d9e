#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/facility.h"
#include "platform/system/keychain_error.h"

namespace platform {

// Generic-password items of the user's default keychain, found by service and
// account. Every operation reports its failure through `error` (set to none on
// success) and never throws.
class Keychain : public Facility<Keychain> {
public:
    static constexpr const char* kFacilityName = "keychain";

    virtual ~Keychain() = default;

    // The item's data as UTF-8 text; none when the data is empty or the lookup
    // failed (code -25300 when there is no such item).
    virtual std::optional<std::string> read_generic_password(const std::string& service, const std::string& account,
                                                             std::optional<KeychainError>& error) = 0;
    // Deletes any item of that service and account, whatever the outcome, then
    // adds one holding the password's UTF-8 bytes.
    virtual void write_generic_password(const std::string& service, const std::string& account,
                                        const std::string& password, std::optional<KeychainError>& error) = 0;
    // Deletes the item; a missing item is an error (-25300).
    virtual void delete_generic_password(const std::string& service, const std::string& account,
                                         std::optional<KeychainError>& error) = 0;
};

}  // namespace platform
