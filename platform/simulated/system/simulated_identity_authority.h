#pragma once

#include <map>
#include <memory>

#include "platform/simulated/system/simulated_user_account.h"
#include "platform/system/identity_authority.h"

namespace platform {

// The accounts of the simulated system.
class SimulatedIdentityAuthority : public IdentityAuthority {
public:
    Result<bool> check_password(uid_t uid, const std::string& password) override;

    void add_account(std::shared_ptr<SimulatedUserAccount> account);
    void remove_account(uid_t uid);
    std::shared_ptr<SimulatedUserAccount> account(uid_t uid) const;

private:
    std::map<uid_t, std::shared_ptr<SimulatedUserAccount>> accounts_;
};

}  // namespace platform
