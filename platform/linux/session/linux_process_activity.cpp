/*
 * Hands out increasing tokens and keeps the set of those not yet ended; the system is never asked.
 */
#include "platform/linux/session/linux_process_activity.h"

namespace platform {

ProcessActivity::Token LinuxProcessActivity::begin_activity(Options, const std::string&) {
    auto token = next_token_++;
    running_.insert(token);
    return token;
}

void LinuxProcessActivity::end_activity(Token token) {
    running_.erase(token);
}

}  // namespace platform
