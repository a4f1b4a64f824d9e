/*
 * Checks passwords against accounts held by uid, an unknown uid being false. check_password_later
 * works out the answer at once and only delivers it through the shared clock, posting a right
 * answer and scheduling a wrong one after the configured delay.
 */
#include "platform/simulated/system/simulated_identity_authority.h"

#include "platform/runtime/clock.h"

namespace platform {

Result<bool> SimulatedIdentityAuthority::check_password(uid_t uid, const std::string& password) {
    auto user = account(uid);
    return user && user->authenticate_with_password(password);
}

void SimulatedIdentityAuthority::check_password_later(uid_t uid, std::string password, Answer answer) {
    Result<bool> outcome = check_password(uid, password);
    auto deliver = [answer = std::move(answer), outcome] {
        if (answer) answer(outcome);
    };
    auto& clock = Clock::shared();
    // An error counts as wrong; with a delay of 2 and now at 100, the answer runs at 102, while a
    // delay of zero or less is posted instead.
    const double delay = outcome.value_or(false) ? 0.0 : wrong_password_delay_;
    if (delay > 0) {
        clock.schedule_at(clock.now() + delay, std::move(deliver));
    } else {
        clock.post(std::move(deliver));
    }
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
