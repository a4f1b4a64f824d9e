#include "platform/ui/window_system.h"

#include <mutex>

#include "platform/ui/simulated_window_system.h"

namespace platform {
namespace {

std::mutex& system_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<WindowSystem>& installed_system() {
    static auto* system = new std::shared_ptr<WindowSystem>();
    return *system;
}

}  // namespace

WindowSystem& WindowSystem::shared() {
    return *shared_pointer();
}

std::shared_ptr<WindowSystem> WindowSystem::shared_pointer() {
    std::lock_guard<std::mutex> lock(system_mutex());
    auto& system = installed_system();
    if (!system) system = std::make_shared<SimulatedWindowSystem>();
    return system;
}

std::shared_ptr<WindowSystem> WindowSystem::install(std::shared_ptr<WindowSystem> system) {
    std::lock_guard<std::mutex> lock(system_mutex());
    auto previous = std::move(installed_system());
    installed_system() = std::move(system);
    return previous;
}

}  // namespace platform
