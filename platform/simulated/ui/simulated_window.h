#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/window.h"

namespace platform {

class SimulatedWindowSystem;

// A window of the simulated window system: it keeps what it is told in memory,
// runs its fades on the installed clock and takes clicks from click().
class SimulatedWindow : public Window, public std::enable_shared_from_this<SimulatedWindow> {
public:
    struct Journal;

    SimulatedWindow(std::shared_ptr<Journal> journal, std::string interface_name, Size size);

    Size frame_size() const override { return size_; }
    Point frame_origin() const override { return origin_; }
    void set_frame_origin(Point origin) override { origin_ = origin; }
    void set_floating_level() override { floating_ = true; }
    bool floating() const override { return floating_; }
    void set_clear_background() override { clear_background_ = true; }
    bool clear_background() const override { return clear_background_; }
    void set_outlet_text(const std::string& outlet, const std::string& text) override;
    std::string outlet_text(const std::string& outlet) const override;
    void set_mouse_down_handler(std::function<void()> handler) override;
    void show() override;
    void order_out() override { visible_ = false; }
    bool visible() const override { return visible_; }
    double alpha() const override { return alpha_; }
    void set_alpha(double alpha) override { alpha_ = alpha; }
    void animate_alpha(double target, double seconds, std::function<void()> completion) override;
    void close() override;
    bool closed() const override { return closed_; }

    // A click anywhere in the window. Only a window on screen can be clicked;
    // answers whether the click reached it. An exception of the click handler
    // is reported through the platform's exception reporter.
    bool click();

    const std::string& interface_name() const { return interface_name_; }
    int show_count() const { return show_count_; }
    // Duration of the latest alpha animation, 0 before the first.
    double last_animation_seconds() const { return last_animation_seconds_; }

private:
    std::shared_ptr<Journal> journal_;
    std::string interface_name_;
    Size size_;
    Point origin_;
    bool floating_ = false;
    bool clear_background_ = false;
    bool visible_ = false;
    bool closed_ = false;
    double alpha_ = 1.0;
    double last_animation_seconds_ = 0;
    int show_count_ = 0;
    std::map<std::string, std::string> outlets_;
    std::function<void()> mouse_down_;
};

}  // namespace platform
