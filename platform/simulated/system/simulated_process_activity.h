#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>

#include "platform/system/process_activity.h"

namespace platform {

// Activities of the simulated process: each begin and end is recorded, the
// newest kCapacity only, so a long run of the simulator does not grow without
// end; which activities still run is always known in full.
class SimulatedProcessActivity : public ProcessActivity {
public:
    static constexpr std::size_t kCapacity = 10000;

    struct Activity {
        Token token = 0;
        Options options = 0;
        std::string reason;
        bool ended = false;
    };

    Token begin_activity(Options options, const std::string& reason) override;
    void end_activity(Token token) override;

    // The activities begun most recently, in order, with whether they have ended.
    const std::deque<Activity>& activities() const { return activities_; }
    // Activities begun and not ended.
    std::size_t running_count() const { return running_.size(); }

private:
    Token next_token_ = 1;
    std::deque<Activity> activities_;
    std::set<Token> running_;
};

}  // namespace platform
