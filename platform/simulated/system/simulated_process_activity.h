#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/system/process_activity.h"

namespace platform {

// Activities of the simulated process: each begin and end is recorded.
class SimulatedProcessActivity : public ProcessActivity {
public:
    struct Activity {
        Token token = 0;
        Options options = 0;
        std::string reason;
        bool ended = false;
    };

    Token begin_activity(Options options, const std::string& reason) override;
    void end_activity(Token token) override;

    // Every activity begun, in order, with whether it has ended.
    const std::vector<Activity>& activities() const { return activities_; }
    // Activities begun and not ended.
    std::size_t running_count() const;

private:
    Token next_token_ = 1;
    std::vector<Activity> activities_;
};

}  // namespace platform
