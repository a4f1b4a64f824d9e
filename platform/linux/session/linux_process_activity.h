#pragma once

#include <set>
#include <string>

#include "platform/system/process_activity.h"

namespace platform {

// Linux neither throttles the timers of a background process nor puts it to
// idle sleep for lack of a declared activity, so there is nothing to ask the
// system for: activities are only recorded, for those who want to know.
class LinuxProcessActivity : public ProcessActivity {
public:
    Token begin_activity(Options options, const std::string& reason) override;
    void end_activity(Token token) override;

    std::size_t running() const { return running_.size(); }

private:
    Token next_token_ = 1;
    std::set<Token> running_;
};

}  // namespace platform
