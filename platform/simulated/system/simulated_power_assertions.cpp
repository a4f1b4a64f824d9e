/*
 * Hands out assertion identifiers in rising order from 0x5100 and keeps the held ones in a map;
 * sleep is prevented while any assertion is held.
 */
#include "platform/simulated/system/simulated_power_assertions.h"

#include <algorithm>

namespace platform {

Result<PowerAssertions::AssertionID> SimulatedPowerAssertions::prevent_sleep(const std::string& name) {
    if (creation_failure_) return SystemError{*creation_failure_, "The power assertion could not be created."};
    AssertionID id = next_id_++;
    held_[id] = Assertion{name};
    return id;
}

Status SimulatedPowerAssertions::release(AssertionID assertion_id) {
    // This is logged before the lookup, so releasing one identifier twice is recorded both times,
    // and the second release fails with kNotHeld.
    releases_.push_back(assertion_id);
    if (held_.erase(assertion_id) != 0) return Status::success();
    return Status::failure("No such power assertion is held.", kNotHeld);
}

bool SimulatedPowerAssertions::prevents_system_sleep() const {
    return !held_.empty();
}

}  // namespace platform
