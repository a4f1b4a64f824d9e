#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/system/keychain.h"

namespace platform {

// Passwords kept by the desktop's Secret Service (GNOME Keyring, KWallet,
// KeePassXC) through libsecret: one item per service and account, in the
// default collection, under the schema "com.velmora.Tarnwick".
//
// The calls are synchronous, as the callers expect an answer, but bounded: a
// service that does not answer within the timeout is cancelled and reported,
// so the caller never waits longer than that.
class SecretServiceKeychain : public Keychain {
public:
    using LogLine = std::function<void(const std::string&)>;

    // `log` receives one line per failure other than a missing item (never a
    // password); by default the system log.
    explicit SecretServiceKeychain(std::chrono::milliseconds timeout = std::chrono::seconds(5), LogLine log = {});

    // The item's password; none when its data is empty. Fails with -25300
    // when there is no item, or with a text of our own when the service failed.
    Result<std::optional<std::string>> read_password(const std::string& service, const std::string& account) override;
    // Stores the password, replacing the item of that service and account.
    Status write_password(const std::string& service, const std::string& account, const std::string& password) override;
    // Deletes the item; a missing one is an error (-25300).
    Status delete_password(const std::string& service, const std::string& account) override;

private:
    std::chrono::milliseconds timeout_;
    LogLine log_;
};

}  // namespace platform
