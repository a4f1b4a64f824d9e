/*
 * Starts a private Xvfb server and learns its display number through a pipe whose write end is
 * passed to -displayfd. It then opens an Xlib connection to that display and counts a given
 * process's shown top-level windows there. The constructor either leaves display_ open or throws,
 * and viewable_windows_of relies on that open display_. The destructor closes the connection
 * before it stops the server.
 */
#include "tests/application/xvfb_windows.h"

#include <unistd.h>

#include <QByteArray>
#include <stdexcept>

// Xlib last: its macros (Status, Bool) clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testing_support {
namespace {

// Bounds two waits, in milliseconds: the wait for the server to start and, in the destructor, the
// wait for it to finish (30 s).
constexpr int kStartTimeoutMs = 30000;

}  // namespace

XvfbWindows::XvfbWindows() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("no pipe for Xvfb's display number");
    // Runs in the child before Xvfb starts, so only the test keeps the read end; Xvfb keeps only
    // the write end, where it writes the display number.
    server_.setChildProcessModifier([read_end = fds[0]] { ::close(read_end); });
    server_.start("Xvfb", {"-displayfd", QString::number(fds[1]), "-nolisten", "tcp", "-screen", "0", "800x600x24"});
    ::close(fds[1]);
    // The parent's write end is already closed, so if Xvfb exits without writing, the read below
    // ends at end of file instead of blocking.
    const bool started = server_.waitForStarted(kStartTimeoutMs);
    QByteArray number;
    // Bytes are read one at a time up to the first newline, so nothing past the number is taken;
    // "99\n" gives the name ":99". If the start failed, nothing is read.
    char c;
    while (started && !number.endsWith('\n') && ::read(fds[0], &c, 1) == 1) number += c;
    ::close(fds[0]);
    if (number.trimmed().isEmpty()) throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    display_ = XOpenDisplay(name_.toLatin1().constData());
    if (!display_) throw std::runtime_error("cannot open the Xvfb display");
}

XvfbWindows::~XvfbWindows() {
    if (display_) XCloseDisplay(display_);
    server_.terminate();
    server_.waitForFinished(kStartTimeoutMs);
}

int XvfbWindows::viewable_windows_of(qint64 pid) {
    Window root;
    Window parent;
    Window* children = nullptr;
    unsigned count = 0;
    // Only direct children of the root are examined, and when the query fails the count is 0.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return 0;
    const Atom wm_pid = XInternAtom(display_, "_NET_WM_PID", False);
    int viewable = 0;
    for (unsigned i = 0; i < count; ++i) {
        Atom type;
        int format;
        unsigned long items;
        unsigned long after;
        unsigned char* data = nullptr;
        // Asks for at most one CARDINAL item of _NET_WM_PID. Xlib hands 32-bit property data back
        // as an array of long, which is why it is read as unsigned long; windows whose property
        // cannot be fetched are skipped.
        if (XGetWindowProperty(display_, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) != Success)
            continue;
        const bool ours = data && items == 1 && static_cast<qint64>(*reinterpret_cast<unsigned long*>(data)) == pid;
        if (data) XFree(data);
        XWindowAttributes attributes;
        // Counts only a window whose pid matches, whose map state is IsViewable and that is not
        // override-redirect; this leaves out menus and pop-ups.
        if (ours && XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
            !attributes.override_redirect)
            ++viewable;
    }
    // The children array is allocated by Xlib.
    if (children) XFree(children);
    return viewable;
}

}  // namespace testing_support
