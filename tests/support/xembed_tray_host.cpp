// A small XEmbed system tray for the tests: takes the selection
// _NET_SYSTEM_TRAY_S<screen> of the default screen, announces it with the
// MANAGER message on the root window, says "tray ready _NET_SYSTEM_TRAY_S0" on
// its output, then, for each SYSTEM_TRAY_REQUEST_DOCK it receives, takes the
// icon's window in as a tray does (reparented into its own and mapped) and
// says "docked window 0xID pid PID" (PID from the icon window's _NET_WM_PID,
// 0 when it has none). It ends when it loses the selection or is terminated.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace {

constexpr long kSystemTrayRequestDock = 0;

unsigned long window_pid(Display* display, Window window) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned long pid = 0;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        pid = *reinterpret_cast<unsigned long*>(data);
    if (data != nullptr) XFree(data);
    return pid;
}

// The icon's window may be gone before it is handled: note the error rather than end.
bool g_failed = false;
int note_error(Display*, XErrorEvent*) {
    g_failed = true;
    return 0;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    XSetErrorHandler(&note_error);
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const std::string selection_name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    const Atom selection = XInternAtom(display, selection_name.c_str(), False);
    const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom manager = XInternAtom(display, "MANAGER", False);
    const Atom orientation = XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False);

    const Window tray = XCreateSimpleWindow(display, root, 0, 0, 200, 24, 0, 0, 0);
    const long horizontal = 0;
    XChangeProperty(display, tray, orientation, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&horizontal), 1);
    XSelectInput(display, tray, SubstructureNotifyMask);
    XMapWindow(display, tray);
    XSetSelectionOwner(display, selection, tray, CurrentTime);
    if (XGetSelectionOwner(display, selection) != tray) {
        std::fprintf(stderr, "another tray owns %s\n", selection_name.c_str());
        return 3;
    }
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = manager;
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = static_cast<long>(selection);
    announce.xclient.data.l[2] = static_cast<long>(tray);
    XSendEvent(display, root, False, StructureNotifyMask, &announce);
    XSync(display, False);
    std::printf("tray ready %s\n", selection_name.c_str());
    std::fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear) {
            std::printf("tray lost %s\n", selection_name.c_str());
            return 0;
        }
        if (event.type != ClientMessage || event.xclient.message_type != opcode ||
            event.xclient.data.l[1] != kSystemTrayRequestDock)
            continue;
        const auto icon = static_cast<Window>(event.xclient.data.l[2]);
        g_failed = false;
        const unsigned long pid = window_pid(display, icon);
        XReparentWindow(display, icon, tray, 0, 0);
        XMapWindow(display, icon);
        XSync(display, False);
        std::printf("%s window 0x%lx pid %lu\n", g_failed ? "failed to dock" : "docked", icon, pid);
        std::fflush(stdout);
    }
}
