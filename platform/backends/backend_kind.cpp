/*
 * Maps the platform environment variable to a backend kind, and a kind back to its name.
 */
#include "platform/backends/backend_kind.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/runtime/build_environment.h"

namespace platform {

std::string backend_kind_name(BackendKind kind) {
    return kind == BackendKind::simulated ? "simulated" : "linux";
}

BackendKind backend_kind_from_text(const char* value, bool release_build) {
    const std::string text = value ? value : "";
    // A null pointer and the empty text both mean linux, so an unset variable chooses the real
    // system.
    if (text.empty() || text == "linux") return BackendKind::linux;
    if (text == "simulated") {
        // For example, simulated in a release build throws here; any other spelling, such as Linux
        // with a capital, throws below.
        if (release_build) {
            throw std::invalid_argument(
                "TARNWICK_PLATFORM=simulated is refused: a release build runs on the real system");
        }
        return BackendKind::simulated;
    }
    throw std::invalid_argument("TARNWICK_PLATFORM must be simulated or linux (got \"" + text + "\")");
}

BackendKind backend_kind_from_environment() {
    return backend_kind_from_text(std::getenv("TARNWICK_PLATFORM"), build_environment() == BuildEnvironment::release);
}

}  // namespace platform
