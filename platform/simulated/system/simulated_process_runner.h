#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/process_runner.h"

namespace platform {

// Runs the programs installed in the simulated system, at once and on the
// calling thread. Every run is recorded with its program and arguments and
// whether it had standard input; what it read there is not kept.
class SimulatedProcessRunner : public ProcessRunner {
public:
    // A program of the simulated system; answers its exit status.
    using Program =
        std::function<int(const std::vector<std::string>& arguments, const std::optional<std::string>& standard_input)>;

    struct Run {
        std::string program;
        std::vector<std::string> arguments;
        bool had_standard_input = false;
        Outcome outcome;
    };

    Outcome run(const std::string& program, const std::vector<std::string>& arguments,
                const std::optional<std::string>& standard_input) override;

    void add_program(const std::string& path, Program program) { programs_[path] = std::move(program); }
    void remove_program(const std::string& path) { programs_.erase(path); }

    const std::vector<Run>& runs() const { return runs_; }
    void clear_runs() { runs_.clear(); }

private:
    std::map<std::string, Program> programs_;
    std::vector<Run> runs_;
};

}  // namespace platform
