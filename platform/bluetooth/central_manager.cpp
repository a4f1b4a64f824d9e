#include "platform/bluetooth/central_manager.h"

#include "platform/bluetooth/simulated_central_manager.h"

namespace platform {
namespace {

CentralManager::Factory& installed_factory() {
    static auto* factory = new CentralManager::Factory();
    return *factory;
}

}  // namespace

std::shared_ptr<CentralManager> CentralManager::create(std::weak_ptr<CentralManagerDelegate> delegate,
                                                       std::shared_ptr<DispatchQueue> queue) {
    if (!queue) queue = DispatchQueue::main();
    if (auto& factory = installed_factory()) return factory(std::move(delegate), std::move(queue));
    // Until a system backend exists, the simulated radio is the default.
    return SimulatedCentralManager::create(SimulatedBluetoothWorld::shared_pointer(), std::move(delegate),
                                           std::move(queue));
}

CentralManager::Factory CentralManager::install_factory(Factory factory) {
    return std::exchange(installed_factory(), std::move(factory));
}

}  // namespace platform
