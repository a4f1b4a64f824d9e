#pragma once

#include <functional>
#include <string>

namespace platform {

struct Size {
    double width = 0;
    double height = 0;
};

// A point in screen coordinates counted from the bottom-left corner of the
// main screen, y growing upwards (the frame origin is a window's bottom-left
// corner). The main screen need not lie at the desktop's origin.
struct Point {
    double x = 0;
    double y = 0;
};

// One top-level window loaded from an interface file. The operations are the
// few a small notification window needs; the window system behind it decides
// how they look on screen.
class Window {
public:
    virtual ~Window() = default;

    virtual Size frame_size() const = 0;
    virtual Point frame_origin() const = 0;
    virtual void set_frame_origin(Point origin) = 0;

    // Above normal windows.
    virtual void set_floating_level() = 0;
    virtual bool floating() const = 0;
    // Non-opaque, with a clear background colour.
    virtual void set_clear_background() = 0;
    virtual bool clear_background() const = 0;

    // The text of a text field connected to the named outlet. An outlet the
    // interface file does not have is ignored (and reads as empty text).
    virtual void set_outlet_text(const std::string& outlet, const std::string& text) = 0;
    virtual std::string outlet_text(const std::string& outlet) const = 0;

    // A click handler added to this one window; it replaces the default
    // handling of mouse presses anywhere in the window.
    virtual void set_mouse_down_handler(std::function<void()> handler) = 0;

    // Brings the window on screen, in front.
    virtual void show() = 0;
    // Takes it off screen without closing it.
    virtual void order_out() = 0;
    virtual bool visible() const = 0;

    virtual double alpha() const = 0;
    virtual void set_alpha(double alpha) = 0;
    // Animates the alpha value to `target` over `seconds`, then runs the
    // completion on the main thread. The completion runs even when the window
    // was closed meanwhile; it must hold the window weakly.
    virtual void animate_alpha(double target, double seconds, std::function<void()> completion) = 0;

    // Closes the window at once: it no longer takes clicks. A fade that is
    // running may finish on screen.
    virtual void close() = 0;
    virtual bool closed() const = 0;

protected:
    // Runs a click handler as the desktop's event loop does: what it throws
    // is reported, not passed on. The handler runs on a copy, since it may
    // close and drop its window.
    static void run_click_handler(std::function<void()> handler);
};

}  // namespace platform
