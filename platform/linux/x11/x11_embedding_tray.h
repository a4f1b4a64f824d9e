#pragma once

#include <memory>
#include <string>

#include "platform/ui/embedding_tray.h"

namespace platform {

// The X11 system tray: whoever owns the selection _NET_SYSTEM_TRAY_S<screen>
// of the default screen. Watched on a connection of its own, opened at the
// first question: the XFixes extension reports every change of the
// selection's owner (taken, given up, or its window or client gone), and a
// socket notifier on the connection wakes the event loop only then, so
// nothing polls. Where there is no display, or it goes away, the tray counts
// as absent and the reason is kept in last_failure().
class X11EmbeddingTray : public EmbeddingTray {
public:
    // `display_name` empty = $DISPLAY.
    explicit X11EmbeddingTray(std::string display_name = {});
    ~X11EmbeddingTray() override;
    X11EmbeddingTray(const X11EmbeddingTray&) = delete;
    X11EmbeddingTray& operator=(const X11EmbeddingTray&) = delete;

    bool present() const override;
    ListenerSubscription watch(std::function<void(bool present)> changed) override;

    // The selection's name on this display, e.g. "_NET_SYSTEM_TRAY_S0";
    // empty before the display could be reached.
    std::string selection_name() const;
    const std::string& last_failure() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace platform
