#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace platform {

// Why a system operation failed: the system's own status code (-1 when it
// has none) and a text for the user or the log. Never holds a secret.
struct SystemError {
    std::int32_t code = -1;
    std::string description;

    friend bool operator==(const SystemError&, const SystemError&) = default;
};

// The outcome of a system operation that answers nothing: success, or why it
// failed. Every facility reports failure this way instead of throwing.
class [[nodiscard]] Status {
public:
    static Status success() { return Status(); }
    static Status failure(std::string description, std::int32_t code = -1) {
        return Status(SystemError{code, std::move(description)});
    }
    Status(SystemError error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    // None on success.
    const std::optional<SystemError>& error() const { return error_; }

private:
    Status() = default;
    std::optional<SystemError> error_;
};

// The outcome of a system operation that answers a value: the value, or why
// it failed.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : outcome_(std::move(value)) {}
    Result(SystemError error) : outcome_(std::move(error)) {}
    static Result failure(std::string description, std::int32_t code = -1) {
        return Result(SystemError{code, std::move(description)});
    }

    bool ok() const { return std::holds_alternative<T>(outcome_); }
    explicit operator bool() const { return ok(); }
    // The value; throws std::logic_error when the operation failed.
    const T& value() const {
        if (!ok()) throw std::logic_error("The value of a failed operation was read: " + error()->description);
        return std::get<T>(outcome_);
    }
    T value_or(T fallback) const { return ok() ? std::get<T>(outcome_) : std::move(fallback); }
    // None on success.
    std::optional<SystemError> error() const {
        if (ok()) return std::nullopt;
        return std::get<SystemError>(outcome_);
    }

private:
    std::variant<T, SystemError> outcome_;
};

}  // namespace platform
