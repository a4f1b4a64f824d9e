#include "platform/simulated/system/simulated_process_activity.h"

#include <algorithm>

namespace platform {

ProcessActivity::Token SimulatedProcessActivity::begin_activity(Options options, const std::string& reason) {
    Token token = next_token_++;
    activities_.push_back(Activity{token, options, reason, false});
    return token;
}

void SimulatedProcessActivity::end_activity(Token token) {
    for (auto& activity : activities_) {
        if (activity.token == token) activity.ended = true;
    }
}

std::size_t SimulatedProcessActivity::running_count() const {
    return static_cast<std::size_t>(
        std::count_if(activities_.begin(), activities_.end(), [](const Activity& a) { return !a.ended; }));
}

}  // namespace platform
