/*
 * Builds the error text that is thrown when a facility is read before any backend is installed.
 */
#include "platform/runtime/facility.h"

namespace platform {

std::string uninstalled_message(const char* facility_name) {
    return std::string("No backend is installed for the ") + facility_name +
           " facility; a program chooses its backends once, with install_backends";
}

}  // namespace platform
