/*
 * Counts each password authentication before checking it, so failed attempts are counted too.
 */
#include "platform/simulated/system/simulated_user_account.h"

namespace platform {

bool SimulatedUserAccount::authenticate_with_password(const std::string& password) {
    ++authentications_;
    return matches_login_password(password);
}

}  // namespace platform
