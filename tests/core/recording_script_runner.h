#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/system/script_runner.h"

// Records each line handed to the script runner, with the time, then passes
// it on to the runner it stands in front of, unless told to fail every line
// as a runner that cannot start.
class RecordingScriptRunner : public platform::ScriptRunner {
public:
    struct Run {
        std::string line;
        double at = 0;
    };

    explicit RecordingScriptRunner(std::shared_ptr<platform::ScriptRunner> next) : next_(std::move(next)) {}

    platform::Status run(const std::string& script_line) override {
        runs_.push_back({script_line, platform::Clock::shared().now()});
        if (failing_ || !next_) return platform::Status::failure("The script runner cannot start.");
        return next_->run(script_line);
    }

    const std::vector<Run>& runs() const { return runs_; }
    void set_failing(bool failing) { failing_ = failing; }

private:
    std::shared_ptr<platform::ScriptRunner> next_;
    std::vector<Run> runs_;
    bool failing_ = false;
};
