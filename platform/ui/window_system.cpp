#include "platform/ui/window_system.h"

#include "platform/system/backend_slot.h"
#include "platform/ui/simulated_window_system.h"

namespace platform {
namespace {

void install_default() {
    backend_slot<WindowSystem>().install_if_empty(std::make_shared<SimulatedWindowSystem>());
}

}  // namespace

WindowSystem& WindowSystem::shared() {
    return *shared_pointer();
}

std::shared_ptr<WindowSystem> WindowSystem::shared_pointer() {
    return backend_slot<WindowSystem>().get(install_default);
}

std::shared_ptr<WindowSystem> WindowSystem::install(std::shared_ptr<WindowSystem> system) {
    return backend_slot<WindowSystem>().install(std::move(system));
}

}  // namespace platform
