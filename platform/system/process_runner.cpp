#include "platform/system/process_runner.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

ProcessRunner& ProcessRunner::shared() {
    return *backend_slot<ProcessRunner>().get(SimulatedSystem::install_default);
}

std::shared_ptr<ProcessRunner> ProcessRunner::install(std::shared_ptr<ProcessRunner> runner) {
    return backend_slot<ProcessRunner>().install(std::move(runner));
}

}  // namespace platform
