#include "platform/system/system_log.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

SystemLog& SystemLog::shared() {
    return *backend_slot<SystemLog>().get(SimulatedSystem::install_default);
}

std::shared_ptr<SystemLog> SystemLog::install(std::shared_ptr<SystemLog> log) {
    return backend_slot<SystemLog>().install(std::move(log));
}

}  // namespace platform
