#pragma once

#include <map>
#include <memory>

#include "platform/simulated/system/simulated_user_account.h"
#include "platform/system/identity_authority.h"

namespace platform {

// The accounts of the simulated system. A check made later answers on the
// platform clock, a wrong password only after a delay, as pam_unix waits
// about 2 seconds before it says no; a right one at the next turn of the
// main queue.
class SimulatedIdentityAuthority : public IdentityAuthority {
public:
    static constexpr double kWrongPasswordDelay = 2.0;

    Result<bool> check_password(uid_t uid, const std::string& password) override;
    void check_password_later(uid_t uid, std::string password, Answer answer) override;

    double wrong_password_delay() const { return wrong_password_delay_; }
    void set_wrong_password_delay(double seconds) { wrong_password_delay_ = seconds; }

    void add_account(std::shared_ptr<SimulatedUserAccount> account);
    void remove_account(uid_t uid);
    std::shared_ptr<SimulatedUserAccount> account(uid_t uid) const;

private:
    std::map<uid_t, std::shared_ptr<SimulatedUserAccount>> accounts_;
    double wrong_password_delay_ = kWrongPasswordDelay;
};

}  // namespace platform
