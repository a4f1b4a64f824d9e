#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/power_assertions.h"

namespace platform {

// Power assertions of the simulated system, with identifiers handed out in
// order. A test can make creation fail with a status of its choice.
class SimulatedPowerAssertions : public PowerAssertions {
public:
    // Statuses answered for a refused creation (by default) and for the release
    // of an identifier that is not held.
    static constexpr std::int32_t kCreationRefused = -536870212;
    static constexpr std::int32_t kNotHeld = -536870206;

    struct Assertion {
        std::string name;
    };

    Result<AssertionID> prevent_sleep(const std::string& name) override;
    Status release(AssertionID assertion_id) override;

    void set_creation_failure(std::optional<std::int32_t> status) { creation_failure_ = status; }

    const std::map<AssertionID, Assertion>& held() const { return held_; }
    bool prevents_system_sleep() const;
    // Every release asked for, in order, held or not.
    const std::vector<AssertionID>& releases() const { return releases_; }

private:
    std::optional<std::int32_t> creation_failure_;
    AssertionID next_id_ = 0x5100;
    std::map<AssertionID, Assertion> held_;
    std::vector<AssertionID> releases_;
};

}  // namespace platform
