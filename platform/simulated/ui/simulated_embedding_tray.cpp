/*
 * Keeps whether the simulated tray is present and tells every watcher through the listener list,
 * but only when the value actually changes.
 */
#include "platform/simulated/ui/simulated_embedding_tray.h"

#include <utility>

namespace platform {

ListenerSubscription SimulatedEmbeddingTray::watch(std::function<void(bool present)> changed) {
    return watchers_.add(std::move(changed));
}

void SimulatedEmbeddingTray::set_present(bool present) {
    if (present_ == present) return;
    present_ = present;
    watchers_.notify(present);
}

}  // namespace platform
