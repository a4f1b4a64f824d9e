#pragma once

#include <string>

namespace platform {

// The two sets of backends a program can run on: the simulated operating
// system (virtual time, simulated radio, screen, keychain, windows), or the
// machine it runs on.
enum class BackendKind { simulated, linux };

// "simulated" or "linux".
std::string backend_kind_name(BackendKind kind);

// The kind a program runs on, from the environment variable
// TARNWICK_PLATFORM: unset or empty means linux. Throws std::invalid_argument
// for any other value, and for "simulated" in a release build, which never
// runs on a simulated system.
BackendKind backend_kind_from_environment();
// The same rule for a value given by hand (none = unset).
BackendKind backend_kind_from_text(const char* value, bool release_build);

}  // namespace platform
