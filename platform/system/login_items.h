#pragma once

#include <string>

#include "platform/runtime/facility.h"
#include "platform/system/status.h"

namespace platform {

// The programs started when the user logs in, by identifier (the launcher's
// bundle identifier).
class LoginItems : public Facility<LoginItems> {
public:
    static constexpr const char* kFacilityName = "login items";

    virtual ~LoginItems() = default;

    virtual bool is_registered(const std::string& identifier) = 0;
    virtual Status register_item(const std::string& identifier) = 0;
    virtual Status unregister_item(const std::string& identifier) = 0;
};

}  // namespace platform
