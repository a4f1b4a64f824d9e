/*
 * Maps the build-defined TARNWICK_ENV_NAME text to BuildEnvironment at compile time, and stops the
 * build when the macro is absent.
 */
#include "platform/runtime/build_environment.h"

#ifndef TARNWICK_ENV_NAME
#error "TARNWICK_ENV_NAME must be defined by the build"
#endif

namespace platform {

std::string_view build_environment_name() {
    return TARNWICK_ENV_NAME;
}

BuildEnvironment build_environment() {
    constexpr std::string_view name = TARNWICK_ENV_NAME;
    // Any other name, a misspelt one included, falls through to development.
    if constexpr (name == "release") return BuildEnvironment::release;
    if constexpr (name == "test") return BuildEnvironment::test;
    return BuildEnvironment::development;
}

}  // namespace platform
