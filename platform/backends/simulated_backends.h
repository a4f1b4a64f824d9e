#pragma once

#include <memory>

#include "platform/simulated/bluetooth/simulated_bluetooth_world.h"
#include "platform/simulated/defaults/memory_user_defaults.h"
#include "platform/simulated/runtime/virtual_clock.h"
#include "platform/simulated/system/simulated_system.h"
#include "platform/simulated/ui/simulated_embedding_tray.h"
#include "platform/simulated/ui/simulated_window_system.h"

namespace platform {

// The parts of the simulated kind, for the tests and the simulator that
// drive them.
struct SimulatedBackends {
    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<MemoryUserDefaults> defaults;
    std::shared_ptr<SimulatedBluetoothWorld> world;
    std::shared_ptr<SimulatedSystem> system;
    std::shared_ptr<SimulatedWindowSystem> windows;
    std::shared_ptr<SimulatedEmbeddingTray> tray;
};

}  // namespace platform
