#pragma once

#include "platform/runtime/facility.h"
#include "platform/system/status.h"

namespace platform {

// Locks the user's session at once. Success shows only as the screen state's
// locked announcement; the answer tells whether the request was made.
class ScreenLocker : public Facility<ScreenLocker> {
public:
    static constexpr const char* kFacilityName = "screen locker";

    virtual ~ScreenLocker() = default;

    virtual Status lock_screen() = 0;
};

}  // namespace platform
