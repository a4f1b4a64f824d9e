/*
 * Reads one job's OnDemand flag from the service manager's job list, matching jobs on their Label.
 */
#include "native/launchd_job_search.h"

namespace {

bool boolean_value(const platform::Value& value) {
    if (value.is_bool()) return value.as_bool();
    if (value.is_number()) return value.as_number() != 0;
    return false;
}

}  // namespace

bool LaunchdJobSearch::is_on_demand(const std::vector<platform::LoginItems::JobDictionary>& jobs,
                                    const std::string& label) {
    for (const auto& job : jobs) {
        auto found = job.find("Label");
        // Jobs without a text Label are skipped; the first match decides, even when later jobs
        // share the label.
        if (found == job.end() || !found->second.is_text() || found->second.as_text() != label) continue;
        auto on_demand = job.find("OnDemand");
        return on_demand != job.end() && boolean_value(on_demand->second);
    }
    return false;
}
