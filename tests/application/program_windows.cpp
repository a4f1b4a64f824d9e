/*
 * Finds, through an X connection of the test's own, the titles of the top-level windows a process
 * shows. The constructor opens the display and the destructor closes it, so each object holds one
 * connection for its lifetime. shown_main_windows walks the root window's children and keeps those
 * that are viewable, carry the process's _NET_WM_PID and are transient for no window. For each
 * window kept, it reads _NET_WM_NAME as UTF-8 through the property helper.
 */
#include "tests/application/program_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace testing_support {
namespace {

// A window property as bytes; empty when the window has none.
std::string property(Display* display, Window window, Atom name, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // Reads from offset 0 without deleting the property; a failed call or one that yields no data
    // gives an empty string.
    if (XGetWindowProperty(display, window, name, 0, 4096, False, type, &actual_type, &format, &count, &left, &data) !=
            Success ||
        data == nullptr)
        return {};
    // Xlib hands 32-bit items over as longs.
    const unsigned long item = format == 32 ? sizeof(long) : static_cast<unsigned long>(format / 8);
    // With format 32 and count 1 on a 64-bit build, 8 bytes are copied, one long for the caller to
    // read.
    std::string bytes(reinterpret_cast<const char*>(data), count * item);
    XFree(data);
    return bytes;
}

}  // namespace

ProgramWindows::ProgramWindows(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("Cannot open the display " + display_name);
}

ProgramWindows::~ProgramWindows() {
    XCloseDisplay(display_);
}

std::vector<std::string> ProgramWindows::shown_main_windows(qint64 pid) {
    std::vector<std::string> titles;
    const Atom wm_pid = XInternAtom(display_, "_NET_WM_PID", False);
    const Atom wm_name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return titles;
    for (unsigned i = 0; i < count; ++i) {
        const Window window = children[i];
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable) continue;
        const std::string owner = property(display_, window, wm_pid, XA_CARDINAL);
        // A window with no pid property, or a shorter one, is skipped like a window of another
        // process.
        if (owner.size() < sizeof(long) || *reinterpret_cast<const long*>(owner.data()) != pid) continue;
        Window transient_for = None;
        // Windows transient for another window, such as dialogs, are not counted as main windows.
        if (XGetTransientForHint(display_, window, &transient_for) && transient_for != None) continue;
        titles.push_back(property(display_, window, wm_name, utf8));
    }
    // The list from XQueryTree is freed after the loop, since the loop reads from it.
    if (children != nullptr) XFree(children);
    return titles;
}

}  // namespace testing_support
