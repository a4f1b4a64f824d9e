#include "platform/linux/x11/x11_embedding_tray.h"

// Qt's headers first: Xlib's macros (Status, Bool) break them.
#include <QSocketNotifier>
#include <utility>

#include "platform/linux/x11/x11_connection.h"

// Xlib's own.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <sys/socket.h>

namespace platform {

struct X11EmbeddingTray::Watch {
    std::string display_name;
    std::string failure;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<QSocketNotifier> notifier;
    std::string selection_name;
    Atom selection = 0;
    int fixes_event_base = 0;
    bool present = false;
    bool tried = false;
    ListenerList<bool> watchers;

    // Opens the connection and starts watching, once; false when the display
    // cannot be reached or lacks XFixes.
    bool start() {
        if (connection) return true;
        if (tried) return false;
        tried = true;  // once: a display that is not there now is not looked for again
        connection = X11Connection::open(display_name, failure);
        if (!connection) return false;
        Display* display = connection->display();
        int error_base = 0;
        if (!XFixesQueryExtension(display, &fixes_event_base, &error_base)) {
            failure = "The X display lacks the XFixes extension: the system tray cannot be watched";
            connection.reset();
            return false;
        }
        int major = 0, minor = 0;
        XFixesQueryVersion(display, &major, &minor);
        const int screen = DefaultScreen(display);
        selection_name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        selection = XInternAtom(display, selection_name.c_str(), False);
        // Watch first, then ask: a change after the question arrives as an event.
        XFixesSelectSelectionInput(display, RootWindow(display, screen), selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        present = XGetSelectionOwner(display, selection) != None;
        notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { read_events(); });
        // The question may have read events into Xlib's queue, where the notifier cannot see them.
        drain();
        return true;
    }

    void read_events() {
        if (!connection) return;
        // A server that went away leaves the socket at its end: stop there,
        // before Xlib meets the loss.
        char byte = 0;
        if (::recv(ConnectionNumber(connection->display()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
            lost();
            return;
        }
        drain();
    }

    // Handles every event received so far, asking the owner again after each
    // change of it (the event's owner field does not say whether a gone
    // owner's successor took over meanwhile).
    void drain() {
        Display* display = connection->display();
        // Asking again may queue more events: go on until none is left.
        while (XPending(display) > 0) {
            bool changed = false;
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == fixes_event_base + XFixesSelectionNotify) changed = true;
            }
            if (!changed) continue;
            const bool now = XGetSelectionOwner(display, selection) != None;
            if (now != present) {
                present = now;
                watchers.notify(present);
            }
        }
    }

    void lost() {
        failure = std::string("The X display \"") + DisplayString(connection->display()) +
                  "\" went away: the system tray counts as absent";
        // Called from the notifier's own signal: it goes once control is back in the event loop.
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
        connection.reset();
        if (present) {
            present = false;
            watchers.notify(false);
        }
    }
};

X11EmbeddingTray::X11EmbeddingTray(std::string display_name) : watch_(std::make_unique<Watch>()) {
    watch_->display_name = std::move(display_name);
}

X11EmbeddingTray::~X11EmbeddingTray() = default;

bool X11EmbeddingTray::present() const {
    return watch_->start() && watch_->present;
}

ListenerSubscription X11EmbeddingTray::watch(std::function<void(bool present)> changed) {
    watch_->start();
    return watch_->watchers.add(std::move(changed));
}

std::string X11EmbeddingTray::selection_name() const {
    return watch_->selection_name;
}

const std::string& X11EmbeddingTray::last_failure() const {
    return watch_->failure;
}

}  // namespace platform
