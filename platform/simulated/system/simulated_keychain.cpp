#include "platform/simulated/system/simulated_keychain.h"

namespace platform {

std::optional<KeychainError> SimulatedKeychain::failure(Operation operation) const {
    auto it = failures_.find(operation);
    if (it == failures_.end()) return std::nullopt;
    return KeychainError::with_status(it->second);
}

std::optional<std::string> SimulatedKeychain::read_generic_password(const std::string& service,
                                                                    const std::string& account,
                                                                    std::optional<KeychainError>& error) {
    error = failure(Operation::read);
    if (error) return std::nullopt;
    auto it = items_.find(Key(service, account));
    if (it == items_.end()) {
        error = KeychainError::with_status(KeychainError::kItemNotFound);
        return std::nullopt;
    }
    if (it->second.empty()) return std::nullopt;
    return it->second;
}

void SimulatedKeychain::write_generic_password(const std::string& service, const std::string& account,
                                               const std::string& password, std::optional<KeychainError>& error) {
    // The earlier item goes first, whatever the outcome; a failure is that of adding the new one.
    if (!failure(Operation::remove)) items_.erase(Key(service, account));
    error = failure(Operation::write);
    if (error) return;
    if (!items_.emplace(Key(service, account), password).second)
        error = KeychainError::with_status(KeychainError::kDuplicateItem);
}

void SimulatedKeychain::delete_generic_password(const std::string& service, const std::string& account,
                                                std::optional<KeychainError>& error) {
    error = failure(Operation::remove);
    if (error) return;
    if (items_.erase(Key(service, account)) == 0) error = KeychainError::with_status(KeychainError::kItemNotFound);
}

bool SimulatedKeychain::has_item(const std::string& service, const std::string& account) const {
    return items_.count(Key(service, account)) != 0;
}

std::optional<std::string> SimulatedKeychain::item_data(const std::string& service, const std::string& account) const {
    auto it = items_.find(Key(service, account));
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

void SimulatedKeychain::store_item(const std::string& service, const std::string& account, std::string data) {
    items_[Key(service, account)] = std::move(data);
}

}  // namespace platform
