#pragma once

#include <string>
#include <vector>

#include "platform/system/login_items.h"

// Finds a login item among the user's jobs of the service manager.
class LaunchdJobSearch {
public:
    // The "OnDemand" value of the first job, in list order, whose "Label" is a
    // text equal to `label`; false when there is no such job or the entry is
    // missing. A number counts as true when it is not zero; any other kind of
    // value as false.
    static bool is_on_demand(const std::vector<platform::LoginItems::JobDictionary>& jobs, const std::string& label);
};
