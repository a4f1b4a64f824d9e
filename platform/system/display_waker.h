#pragma once

#include "platform/runtime/facility.h"
#include "platform/system/status.h"

namespace platform {

// Wakes the display (and the lock screen's password field) before keystrokes
// are typed into it.
class DisplayWaker : public Facility<DisplayWaker> {
public:
    static constexpr const char* kFacilityName = "display waker";

    virtual ~DisplayWaker() = default;

    virtual Status wake_display() = 0;
};

}  // namespace platform
