#pragma once

#include <memory>
#include <string>

struct _XDisplay;  // Xlib's Display, kept out of headers: Xlib's macros (None, Status, Bool) clash with ours

namespace platform {

// One connection to an X server, closed with this object. While any exists,
// an X protocol error is recorded instead of ending the process (Xlib's
// default), and a lost server ends only the call, not the program.
class X11Connection {
public:
    // Connects to `display_name` (empty = $DISPLAY); null, with the reason in
    // `failure`, when there is no display to connect to.
    static std::unique_ptr<X11Connection> open(const std::string& display_name, std::string& failure);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    _XDisplay* display() const { return display_; }

    // Waits until the server has handled every request sent so far, and
    // answers whether any of them failed since the last call.
    bool sync_and_clear_errors();

private:
    explicit X11Connection(_XDisplay* display) : display_(display) {}

    _XDisplay* display_;
};

}  // namespace platform
