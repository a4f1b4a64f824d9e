#include "platform/simulated/system/simulated_identity_authority.h"

namespace platform {

Result<bool> SimulatedIdentityAuthority::check_password(uid_t uid, const std::string& password) {
    auto user = account(uid);
    return user && user->authenticate_with_password(password);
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
