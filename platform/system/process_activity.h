#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/facility.h"

namespace platform {

// Activities of the process: work the user asked for, declared to the system
// so that it is not put to idle sleep or throttled while the activity lasts.
class ProcessActivity : public Facility<ProcessActivity> {
public:
    static constexpr const char* kFacilityName = "process activity";

    using Options = std::uint64_t;
    using Token = std::uint64_t;

    // Work the user started; it also keeps the system from idle sleep.
    static constexpr Options kUserInitiated = 0x00FFFFFFULL;

    virtual ~ProcessActivity() = default;

    // Begins an activity and answers its token, to be handed to end_activity.
    virtual Token begin_activity(Options options, const std::string& reason) = 0;
    // Ends the activity of the token; a token that is not running is ignored.
    virtual void end_activity(Token token) = 0;
};

}  // namespace platform
