#pragma once

#include "platform/system/listener_list.h"
#include "platform/ui/embedding_tray.h"

namespace platform {

// A tray that a test or the simulator puts up and takes down; watchers hear
// each change at once.
class SimulatedEmbeddingTray : public EmbeddingTray {
public:
    bool present() const override { return present_; }
    ListenerSubscription watch(std::function<void(bool present)> changed) override;

    // The tray appears (true) or goes (false); nothing is told when it already was so.
    void set_present(bool present);
    // Watchers holding a token now.
    std::size_t watcher_count() const { return watchers_.size(); }

private:
    bool present_ = false;
    ListenerList<bool> watchers_;
};

}  // namespace platform
