#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/system/keychain.h"

namespace platform {

// An in-memory default keychain. A test can make the next operations, or one
// kind of them, fail with a status code of its choice.
class SimulatedKeychain : public Keychain {
public:
    enum class Operation { read, write, remove };

    Result<std::optional<std::string>> read_password(const std::string& service, const std::string& account) override;
    Status write_password(const std::string& service, const std::string& account, const std::string& password) override;
    Status delete_password(const std::string& service, const std::string& account) override;

    // Every operation of that kind fails with `status` until cleared. A write
    // whose removal of the earlier item fails then meets that item when it adds.
    void set_failure(Operation operation, std::int32_t status) { failures_[operation] = status; }
    void clear_failure(Operation operation) { failures_.erase(operation); }
    void clear_failures() { failures_.clear(); }

    // Direct access to the stored items, as the user's keychain tool has it.
    bool has_item(const std::string& service, const std::string& account) const;
    std::optional<std::string> item_data(const std::string& service, const std::string& account) const;
    void store_item(const std::string& service, const std::string& account, std::string data);
    std::size_t item_count() const { return items_.size(); }

private:
    using Key = std::pair<std::string, std::string>;
    std::optional<KeychainError> failure(Operation operation) const;

    std::map<Key, std::string> items_;
    std::map<Operation, std::int32_t> failures_;
};

}  // namespace platform
