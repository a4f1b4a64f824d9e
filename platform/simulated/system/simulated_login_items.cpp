#include "platform/simulated/system/simulated_login_items.h"

#include <algorithm>

namespace platform {
namespace {

bool has_label(const LoginItems::JobDictionary& job, const std::string& label) {
    auto it = job.find("Label");
    return it != job.end() && it->second.is_text() && it->second.as_text() == label;
}

}  // namespace

bool SimulatedLoginItems::set_enabled(const std::string& identifier, bool enabled) {
    if (refuses_) return false;
    std::erase_if(jobs_, [&](const JobDictionary& job) { return has_label(job, identifier); });
    if (enabled) jobs_.push_back({{"Label", identifier}, {"OnDemand", true}, {"PID", 0}});
    return true;
}

std::vector<LoginItems::JobDictionary> SimulatedLoginItems::copy_all_job_dictionaries() {
    return jobs_;
}

bool SimulatedLoginItems::is_enabled(const std::string& identifier) const {
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [&](const JobDictionary& job) { return has_label(job, identifier); });
}

}  // namespace platform
