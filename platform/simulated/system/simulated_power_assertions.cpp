#include "platform/simulated/system/simulated_power_assertions.h"

#include <algorithm>

namespace platform {

std::int32_t SimulatedPowerAssertions::create_with_name(const std::string& type, int level, const std::string& name,
                                                        AssertionID& assertion_id) {
    if (creation_failure_) return *creation_failure_;
    assertion_id = next_id_++;
    held_[assertion_id] = Assertion{type, level, name};
    return 0;
}

std::int32_t SimulatedPowerAssertions::release(AssertionID assertion_id) {
    releases_.push_back(assertion_id);
    return held_.erase(assertion_id) != 0 ? 0 : kNotHeld;
}

bool SimulatedPowerAssertions::prevents_system_sleep() const {
    return std::any_of(held_.begin(), held_.end(), [](const auto& entry) {
        return entry.second.type == "PreventSystemSleep" && entry.second.level != PowerAssertions::kLevelOff;
    });
}

}  // namespace platform
