#pragma once

#include <string>
#include <vector>

#include "platform/system/login_items.h"

namespace platform {

// The simulated service manager: an enabled login item runs as a user job
// labelled with its identifier and started on demand; other jobs can be added
// as they are. A test can make registration fail (as for an application that
// does not run from an applications folder).
class SimulatedLoginItems : public LoginItems {
public:
    bool set_enabled(const std::string& identifier, bool enabled) override;
    std::vector<JobDictionary> copy_all_job_dictionaries() override;

    void set_refuses_registration(bool refuses) { refuses_ = refuses; }
    bool is_enabled(const std::string& identifier) const;
    // A job of some other program, listed after those already present.
    void add_job(JobDictionary job) { jobs_.push_back(std::move(job)); }
    void clear_jobs() { jobs_.clear(); }

private:
    bool refuses_ = false;
    std::vector<JobDictionary> jobs_;
};

}  // namespace platform
