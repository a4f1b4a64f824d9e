/*
 * Looks up a program by path and calls it at once on this thread; an unknown path leaves the
 * default Outcome, and every call is appended to runs_, found or not.
 */
#include "platform/simulated/system/simulated_process_runner.h"

namespace platform {

ProcessRunner::Outcome SimulatedProcessRunner::run(const std::string& program,
                                                   const std::vector<std::string>& arguments,
                                                   const std::optional<std::string>& standard_input) {
    Outcome outcome;
    auto it = programs_.find(program);
    if (it != programs_.end()) {
        // A copy: the program may replace itself while it runs.
        Program body = it->second;
        outcome.started = true;
        outcome.exit_status = body(arguments, standard_input);
    }
    // The run is recorded after the program returns, so runs a program makes from inside appear
    // before its own.
    runs_.push_back(Run{program, arguments, standard_input.has_value(), outcome});
    return outcome;
}

}  // namespace platform
