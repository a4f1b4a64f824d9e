#include "platform/system/process_activity.h"

#include "platform/system/backend_slot.h"
#include "platform/system/simulated_system.h"

namespace platform {

ProcessActivity& ProcessActivity::shared() {
    return *backend_slot<ProcessActivity>().get(SimulatedSystem::install_default);
}

std::shared_ptr<ProcessActivity> ProcessActivity::install(std::shared_ptr<ProcessActivity> activity) {
    return backend_slot<ProcessActivity>().install(std::move(activity));
}

}  // namespace platform
