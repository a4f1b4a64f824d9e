#include "platform/simulated/system/simulated_identity_authority.h"

namespace platform {

std::shared_ptr<UserIdentity> SimulatedIdentityAuthority::user_identity_with_posix_uid(uid_t uid) {
    return account(uid);
}

void SimulatedIdentityAuthority::add_account(std::shared_ptr<SimulatedUserAccount> account) {
    if (account) accounts_[account->posix_uid()] = std::move(account);
}

void SimulatedIdentityAuthority::remove_account(uid_t uid) {
    accounts_.erase(uid);
}

std::shared_ptr<SimulatedUserAccount> SimulatedIdentityAuthority::account(uid_t uid) const {
    auto it = accounts_.find(uid);
    return it == accounts_.end() ? nullptr : it->second;
}

}  // namespace platform
