#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/facility.h"

namespace platform {

// Starts programs of the system as child processes and waits for them.
class ProcessRunner : public Facility<ProcessRunner> {
public:
    static constexpr const char* kFacilityName = "process runner";

    struct Outcome {
        bool started = false;
        int exit_status = -1;  // meaningful only when started
    };

    virtual ~ProcessRunner() = default;

    // Starts `program` with `arguments`; when `standard_input` is given, the
    // child reads it from a pipe that is closed after it was written. Blocks
    // until the child has exited. Secrets belong on standard input only: the
    // arguments are visible to every user of the system.
    virtual Outcome run(const std::string& program, const std::vector<std::string>& arguments,
                        const std::optional<std::string>& standard_input) = 0;
};

}  // namespace platform
