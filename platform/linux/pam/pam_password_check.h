#pragma once

#include <string>

namespace platform {

// Checks a user's password through PAM: pam_authenticate, then pam_acct_mgmt,
// under a service of our own (installed as /etc/pam.d/tarnwick), so that the
// administrator's stack decides, as it does for the screen locker.
class PamPasswordCheck {
public:
    enum class Verdict {
        accepted,  // the password is the account's, and the account may log in
        rejected,  // wrong password, unknown user, or an account that may not log in
        failed,    // PAM could not decide (no service file, a broken module, ...)
    };
    struct Outcome {
        Verdict verdict = Verdict::failed;
        // PAM's own text for the status that decided, for the log; never the password.
        std::string description;
    };

    // `config_dir` empty = the system's PAM configuration.
    explicit PamPasswordCheck(std::string service = "tarnwick", std::string config_dir = {});

    // The conversation gives `password` to the first hidden prompt only; any
    // other question (a second secret, a visible prompt) ends it unanswered.
    Outcome check(const std::string& user, const std::string& password) const;

private:
    std::string service_;
    std::string config_dir_;
};

}  // namespace platform
