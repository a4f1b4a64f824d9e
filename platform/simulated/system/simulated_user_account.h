#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// A user of the simulated system. It has no login password until one is set,
// and then nothing authenticates as it.
class SimulatedUserAccount {
public:
    SimulatedUserAccount(uid_t uid, std::string name) : uid_(uid), name_(std::move(name)) {}

    uid_t posix_uid() const { return uid_; }
    std::string posix_name() const { return name_; }
    // True when `password` is the login password; counted as an
    // authentication request.
    bool authenticate_with_password(const std::string& password);

    void set_login_password(std::optional<std::string> password) { password_ = std::move(password); }
    bool has_login_password() const { return password_.has_value(); }
    // Checks a password typed at the lock screen; not counted as an
    // authentication request.
    bool matches_login_password(const std::string& password) const { return password_ && *password_ == password; }

    std::size_t authentication_count() const { return authentications_; }

private:
    uid_t uid_;
    std::string name_;
    std::optional<std::string> password_;
    std::size_t authentications_ = 0;
};

}  // namespace platform
