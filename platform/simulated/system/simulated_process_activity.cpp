/*
 * Numbers activities from 1 and keeps a bounded history beside a complete set of running tokens.
 */
#include "platform/simulated/system/simulated_process_activity.h"

namespace platform {

ProcessActivity::Token SimulatedProcessActivity::begin_activity(Options options, const std::string& reason) {
    Token token = next_token_++;
    // Evicting the oldest record leaves its token in running_, so running_count stays exact.
    if (activities_.size() == kCapacity) activities_.pop_front();
    activities_.push_back(Activity{token, options, reason, false});
    running_.insert(token);
    return token;
}

void SimulatedProcessActivity::end_activity(Token token) {
    running_.erase(token);
    for (auto& activity : activities_) {
        if (activity.token == token) activity.ended = true;
    }
}

}  // namespace platform
