/*
 * Keeps one process-wide factory behind a mutex; create copies it under the lock and calls it
 * after the lock is released, so a factory may itself install a factory or create a manager.
 */
#include "platform/bluetooth/central_manager.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/runtime/facility.h"

namespace platform {
namespace {

std::mutex& factory_mutex() {
    // Never freed, so it stays usable during static destruction.
    static auto* m = new std::mutex();
    return *m;
}

CentralManager::Factory& installed_factory() {
    static auto* factory = new CentralManager::Factory();
    return *factory;
}

}  // namespace

std::shared_ptr<CentralManager> CentralManager::create(std::weak_ptr<CentralManagerDelegate> delegate,
                                                       std::shared_ptr<DispatchQueue> queue) {
    if (!queue) queue = DispatchQueue::main();
    Factory factory;
    {
        std::lock_guard<std::mutex> lock(factory_mutex());
        factory = installed_factory();
    }
    // An empty factory, as after uninstalling, makes create throw rather than return null.
    if (!factory) throw std::logic_error(uninstalled_message(kFacilityName));
    return factory(std::move(delegate), std::move(queue));
}

CentralManager::Factory CentralManager::install_factory(Factory factory) {
    std::lock_guard<std::mutex> lock(factory_mutex());
    return std::exchange(installed_factory(), std::move(factory));
}

}  // namespace platform
