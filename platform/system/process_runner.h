#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Starts programs of the system as child processes and waits for them.
class ProcessRunner {
public:
    struct Outcome {
        bool started = false;
        int exit_status = -1;  // meaningful only when started
    };

    virtual ~ProcessRunner() = default;

    static ProcessRunner& shared();
    static std::shared_ptr<ProcessRunner> install(std::shared_ptr<ProcessRunner> runner);

    // Starts `program` with `arguments`; when `standard_input` is given, the
    // child reads it from a pipe that is closed after it was written. Blocks
    // until the child has exited. Secrets belong on standard input only: the
    // arguments are visible to every user of the system.
    virtual Outcome run(const std::string& program, const std::vector<std::string>& arguments,
                        const std::optional<std::string>& standard_input) = 0;
};

}  // namespace platform
