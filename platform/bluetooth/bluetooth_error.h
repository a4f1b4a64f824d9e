#pragma once

#include <memory>
#include <string>

namespace platform {

// An error that a central manager or a peripheral hands to its delegate.
class BluetoothError {
public:
    enum class Code { unknown, connection_failed, connection_timeout, peripheral_disconnected, attribute_not_found };

    BluetoothError(Code code, std::string localized_description)
        : code_(code), localized_description_(std::move(localized_description)) {}

    Code code() const { return code_; }
    // The text meant for people.
    const std::string& localizedDescription() const { return localized_description_; }
    // The text meant for logs: kind and text together.
    std::string description() const;

private:
    Code code_;
    std::string localized_description_;
};

// Delegate callbacks receive null when there was no error.
using BluetoothErrorPtr = std::shared_ptr<const BluetoothError>;

}  // namespace platform
