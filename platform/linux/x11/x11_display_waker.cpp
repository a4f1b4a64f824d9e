#include "platform/linux/x11/x11_display_waker.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
// Xlib names its int result type "Status", as we name ours.
#undef Status

#include <memory>

#include "platform/linux/x11/x11_connection.h"

namespace platform {

X11DisplayWaker::X11DisplayWaker(std::string display_name) : display_name_(std::move(display_name)) {}

Status X11DisplayWaker::wake_display() {
    std::string failure;
    std::unique_ptr<X11Connection> connection = X11Connection::open(display_name_, failure);
    if (!connection) return Status::failure(failure);
    Display* display = connection->display();
    XResetScreenSaver(display);
    int event_base = 0, error_base = 0;
    if (DPMSQueryExtension(display, &event_base, &error_base) && DPMSCapable(display)) {
        CARD16 level = 0;
        BOOL enabled = False;
        // With DPMS disabled the monitor is not in a power-saving state to leave.
        if (DPMSInfo(display, &level, &enabled) && enabled) DPMSForceLevel(display, DPMSModeOn);
    }
    if (connection->sync_and_clear_errors()) return Status::failure("The X server refused to wake the display");
    return Status::success();
}

}  // namespace platform
