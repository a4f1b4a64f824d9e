#pragma once

#include <functional>
#include <string>

#include "platform/system/identity_authority.h"

namespace platform {

// Checks a user's password through PAM: pam_authenticate, then pam_acct_mgmt,
// under a service of our own (installed as /etc/pam.d/tarnwick), so that the
// administrator's stack decides, as it does for the screen locker.
class PamPasswordCheck : public IdentityAuthority {
public:
    using LogLine = std::function<void(const std::string&)>;

    // `config_dir` empty = the system's PAM configuration. `log` receives one
    // line when PAM cannot decide (never the password), on the thread that
    // checks; by default the system log, written on the main thread.
    explicit PamPasswordCheck(std::string service = "tarnwick", std::string config_dir = {}, LogLine log = {});

    // The password of the account with that id; an id without an account is
    // a wrong password, not a failure.
    Result<bool> check_password(uid_t uid, const std::string& password) override;

    // True for the account's password when the account may log in; false for
    // a wrong password, an unknown user or an account that may not log in; a
    // failure (logged) when PAM could not decide (no service file, a broken
    // module). The conversation gives `password` to the first hidden prompt
    // only; any other question (a second secret, a visible prompt) ends it
    // unanswered.
    Result<bool> check_user(const std::string& user, const std::string& password) const;

private:
    std::string service_;
    std::string config_dir_;
    LogLine log_;
};

}  // namespace platform
