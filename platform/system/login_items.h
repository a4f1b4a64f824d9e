#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/facility.h"
#include "platform/runtime/value.h"

namespace platform {

// The user's login items and the jobs that the system's service manager runs
// for the user.
class LoginItems : public Facility<LoginItems> {
public:
    static constexpr const char* kFacilityName = "login items";

    // One job as the service manager describes it, by key ("Label", ...).
    using JobDictionary = std::map<std::string, Value>;

    virtual ~LoginItems() = default;

    // Registers (or unregisters) the helper application with that bundle
    // identifier as login item; true on success.
    virtual bool set_enabled(const std::string& identifier, bool enabled) = 0;
    // The user's jobs, in the service manager's order.
    virtual std::vector<JobDictionary> copy_all_job_dictionaries() = 0;
};

}  // namespace platform
