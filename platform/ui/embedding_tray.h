#pragma once

#include <functional>

#include "platform/runtime/facility.h"
#include "platform/system/listener_list.h"

namespace platform {

// The display's own system tray, the older kind that takes each icon's window
// into itself (XEmbed; on X11 whoever owns the screen's tray selection), as
// opposed to the panel's status notifier service on the session bus. Light
// and older desktops offer only this one, and it may come and go with the
// panel.
class EmbeddingTray : public Facility<EmbeddingTray> {
public:
    static constexpr const char* kFacilityName = "embedding tray";

    virtual ~EmbeddingTray() = default;

    // Whether such a tray is there now; false where the display has none or
    // cannot be asked.
    virtual bool present() const = 0;
    // Calls `changed` with the new answer each time the tray appears or goes,
    // from the thread that installed the backend (its event loop), while the
    // token lives.
    [[nodiscard]] virtual ListenerSubscription watch(std::function<void(bool present)> changed) = 0;
};

}  // namespace platform
