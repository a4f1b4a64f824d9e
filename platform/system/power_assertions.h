#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/facility.h"
#include "platform/system/status.h"

namespace platform {

// Holds off system sleep while an assertion is held.
class PowerAssertions : public Facility<PowerAssertions> {
public:
    static constexpr const char* kFacilityName = "power assertions";

    // Never 0: 0 stands for "none held" in the callers.
    using AssertionID = std::uint32_t;

    virtual ~PowerAssertions() = default;

    // Keeps the system from sleeping until released; `name` says who asks.
    virtual Result<AssertionID> prevent_sleep(const std::string& name) = 0;
    virtual Status release(AssertionID id) = 0;
};

}  // namespace platform
