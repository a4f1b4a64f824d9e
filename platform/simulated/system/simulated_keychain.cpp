/*
 * Holds passwords by service and account, and can be told to fail a given operation with a status
 * that failure() turns into a KeychainError. A missing item reads as item-not-found, while a
 * stored empty string reads back as success without a password.
 */
#include "platform/simulated/system/simulated_keychain.h"

namespace platform {

std::optional<KeychainError> SimulatedKeychain::failure(Operation operation) const {
    auto it = failures_.find(operation);
    if (it == failures_.end()) return std::nullopt;
    return KeychainError::with_status(it->second);
}

Result<std::optional<std::string>> SimulatedKeychain::read_password(const std::string& service,
                                                                    const std::string& account) {
    if (auto error = failure(Operation::read)) return SystemError(*error);
    auto it = items_.find(Key(service, account));
    if (it == items_.end()) return SystemError(KeychainError::with_status(KeychainError::kItemNotFound));
    if (it->second.empty()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

Status SimulatedKeychain::write_password(const std::string& service, const std::string& account,
                                         const std::string& password) {
    // The earlier item goes first, whatever the outcome; a failure is that of adding the new one.
    if (!failure(Operation::remove)) items_.erase(Key(service, account));
    if (auto error = failure(Operation::write)) return SystemError(*error);
    if (!items_.emplace(Key(service, account), password).second)
        return SystemError(KeychainError::with_status(KeychainError::kDuplicateItem));
    return Status::success();
}

Status SimulatedKeychain::delete_password(const std::string& service, const std::string& account) {
    if (auto error = failure(Operation::remove)) return SystemError(*error);
    // erase returns 0 when nothing was stored under the key.
    if (items_.erase(Key(service, account)) == 0)
        return SystemError(KeychainError::with_status(KeychainError::kItemNotFound));
    return Status::success();
}

bool SimulatedKeychain::has_item(const std::string& service, const std::string& account) const {
    return items_.count(Key(service, account)) != 0;
}

// Inspection reads the raw data, an empty string included, without any configured failure.
std::optional<std::string> SimulatedKeychain::item_data(const std::string& service, const std::string& account) const {
    auto it = items_.find(Key(service, account));
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

// Overwrites directly, untouched by failure settings.
void SimulatedKeychain::store_item(const std::string& service, const std::string& account, std::string data) {
    items_[Key(service, account)] = std::move(data);
}

}  // namespace platform
