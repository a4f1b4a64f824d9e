#include "platform/linux/x11/x11_connection.h"

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::atomic<bool> g_error_seen{false};

int record_error(Display*, XErrorEvent*) {
    g_error_seen = true;
    return 0;
}

// Without these two, Xlib exits the process when the server goes away: its
// default I/O error handler exits itself before the exit handler is reached.
int ignore_io_error(Display*) {
    return 0;
}
void keep_running_on_io_error(Display*, void*) {}

void install_handlers_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(&record_error);
        XSetIOErrorHandler(&ignore_io_error);
    });
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::open(const std::string& display_name, std::string& failure) {
    install_handlers_once();
    const char* name = display_name.empty() ? std::getenv("DISPLAY") : display_name.c_str();
    if (name == nullptr || *name == '\0') {
        failure = "No X display is set (DISPLAY is empty)";
        return nullptr;
    }
    Display* display = XOpenDisplay(name);
    if (display == nullptr) {
        failure = std::string("Cannot connect to the X display \"") + name + "\"";
        return nullptr;
    }
    XSetIOErrorExitHandler(display, &keep_running_on_io_error, nullptr);
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::~X11Connection() {
    XCloseDisplay(display_);
}

bool X11Connection::sync_and_clear_errors() {
    XSync(display_, False);
    return g_error_seen.exchange(false);
}

}  // namespace platform
