#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/simulated/ui/simulated_window.h"
#include "platform/ui/window_system.h"

namespace platform {

// What the simulated window system shares with its windows.
struct SimulatedWindow::Journal {
    std::vector<std::weak_ptr<SimulatedWindow>> windows;
    std::weak_ptr<SimulatedWindow> newest_shown;
    int activations = 0;
    std::function<void(SimulatedWindow&)> on_shown;
    std::function<void(SimulatedWindow&)> on_closed;
};

// An in-memory window system with a fixed screen and status bar, for tests and
// the simulator: nothing is drawn; windows, clicks and the application's
// activation are recorded.
class SimulatedWindowSystem : public WindowSystem {
public:
    explicit SimulatedWindowSystem(Size screen = {1440, 900}, double status_bar_thickness = 22,
                                   Size window_size = {320, 80});

    std::shared_ptr<Window> load_window(const std::string& interface_name) override;
    Size main_screen_size() const override { return screen_; }
    double status_bar_thickness() const override { return status_bar_thickness_; }
    void activate_ignoring_other_apps(bool flag) override;

    void set_main_screen_size(Size size) { screen_ = size; }
    void set_status_bar_thickness(double thickness) { status_bar_thickness_ = thickness; }

    // Times the application was brought in front of all others.
    int activation_count() const { return journal_->activations; }
    // The windows loaded so far that still exist, in loading order.
    std::vector<std::shared_ptr<SimulatedWindow>> windows() const;
    // The window shown last, while it exists.
    std::shared_ptr<SimulatedWindow> newest_shown_window() const { return journal_->newest_shown.lock(); }

    // Called each time a window is shown, and when a window is closed.
    void set_on_shown(std::function<void(SimulatedWindow&)> handler) { journal_->on_shown = std::move(handler); }
    void set_on_closed(std::function<void(SimulatedWindow&)> handler) { journal_->on_closed = std::move(handler); }

private:
    std::shared_ptr<SimulatedWindow::Journal> journal_;
    Size screen_;
    double status_bar_thickness_;
    Size window_size_;
};

}  // namespace platform
