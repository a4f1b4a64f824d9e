#pragma once

#include <string_view>

namespace platform {

enum class BuildEnvironment { development, test, release };

// The environment the program was built for (CMake's TARNWICK_ENV).
BuildEnvironment build_environment();
std::string_view build_environment_name();

}  // namespace platform
