#include "platform/linux/x11/x11_locker_detector.h"

#include <X11/Xlib.h>

#include "platform/linux/x11/x11_connection.h"

namespace platform {

X11LockerDetector::X11LockerDetector(std::vector<std::string> lockers, std::string display_name, std::string proc_root)
    : lockers_(std::move(lockers), std::move(proc_root)), display_name_(std::move(display_name)) {}

std::optional<bool> X11LockerDetector::locked() {
    std::unique_ptr<X11Connection> connection = X11Connection::open(display_name_, last_failure_);
    if (!connection) return std::nullopt;
    last_failure_.clear();
    return locked(*connection);
}

bool X11LockerDetector::locked(X11Connection& connection) const {
    Display* display = connection.display();
    if (!lockers_.find(DisplayString(display))) return false;
    const int grabbed =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (grabbed == GrabSuccess) {
        // Nobody held it: give it back before anyone types.
        XUngrabKeyboard(display, CurrentTime);
        connection.sync_and_clear_errors();
        return false;
    }
    return grabbed == AlreadyGrabbed || grabbed == GrabFrozen;
}

}  // namespace platform
