#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/facility.h"

namespace platform {

// Power-management assertions: while one is held, the system does what its
// type asks (for example it does not go to sleep).
class PowerAssertions : public Facility<PowerAssertions> {
public:
    static constexpr const char* kFacilityName = "power assertions";

    using AssertionID = std::uint32_t;
    static constexpr int kLevelOn = 255;
    static constexpr int kLevelOff = 0;

    virtual ~PowerAssertions() = default;

    // Creates an assertion; answers 0 and stores its (non-zero) identifier in
    // `assertion_id` on success, a non-zero status otherwise.
    virtual std::int32_t create_with_name(const std::string& type, int level, const std::string& name,
                                          AssertionID& assertion_id) = 0;
    // Releases an assertion; answers 0 on success.
    virtual std::int32_t release(AssertionID assertion_id) = 0;
};

}  // namespace platform
