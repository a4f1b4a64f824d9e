/*
 * Implements the simulated windows and the system that loads them, tied together by one shared
 * journal. load_window makes each window with the journal and records it by weak pointer, so the
 * list never keeps a window alive, and windows() returns only those still owned elsewhere. Showing
 * a window marks it newest_shown and calls on_shown, and closing calls on_closed once. A fade's
 * completion is scheduled on the shared clock rather than run at once.
 */
#include "platform/simulated/ui/simulated_window_system.h"

#include "platform/runtime/clock.h"

namespace platform {

SimulatedWindow::SimulatedWindow(std::shared_ptr<Journal> journal, std::string interface_name, Size size)
    : journal_(std::move(journal)), interface_name_(std::move(interface_name)), size_(size) {}

void SimulatedWindow::set_outlet_text(const std::string& outlet, const std::string& text) {
    outlets_[outlet] = text;
}

std::string SimulatedWindow::outlet_text(const std::string& outlet) const {
    auto it = outlets_.find(outlet);
    return it == outlets_.end() ? std::string() : it->second;
}

void SimulatedWindow::set_mouse_down_handler(std::function<void()> handler) {
    mouse_down_ = std::move(handler);
}

void SimulatedWindow::show() {
    if (closed_) return;
    visible_ = true;
    ++show_count_;
    // Weak, so the journal never keeps a shown window alive; newest_shown_window() turns null once
    // its last owner drops it.
    journal_->newest_shown = weak_from_this();
    if (journal_->on_shown) journal_->on_shown(*this);
}

void SimulatedWindow::animate_alpha(double target, double seconds, std::function<void()> completion) {
    // The model value changes at once; only the picture would move over time.
    alpha_ = target;
    last_animation_seconds_ = seconds;
    if (!completion) return;
    auto& clock = Clock::shared();
    // The completion runs `seconds` after the clock's current time, e.g. at now 10 with 0.25
    // seconds it runs at 10.25.
    clock.schedule_at(clock.now() + seconds, std::move(completion));
}

void SimulatedWindow::close() {
    if (closed_) return;
    closed_ = true;
    visible_ = false;
    if (journal_->on_closed) journal_->on_closed(*this);
}

bool SimulatedWindow::click() {
    if (!visible_ || closed_) return false;
    // The handler may close and drop this window; keep it for the call.
    auto self = shared_from_this();
    run_click_handler(mouse_down_);
    return true;
}

SimulatedWindowSystem::SimulatedWindowSystem(Size screen, double status_bar_thickness, Size window_size)
    : journal_(std::make_shared<SimulatedWindow::Journal>()),
      screen_(screen),
      status_bar_thickness_(status_bar_thickness),
      window_size_(window_size) {}

std::shared_ptr<Window> SimulatedWindowSystem::load_window(const std::string& interface_name) {
    auto window = std::make_shared<SimulatedWindow>(journal_, interface_name, window_size_);
    // Dropping dead entries on each load keeps the list from growing with windows that are gone.
    std::erase_if(journal_->windows, [](const auto& weak) { return weak.expired(); });
    journal_->windows.push_back(window);
    return window;
}

void SimulatedWindowSystem::activate_ignoring_other_apps(bool) {
    ++journal_->activations;
}

std::vector<std::shared_ptr<SimulatedWindow>> SimulatedWindowSystem::windows() const {
    std::vector<std::shared_ptr<SimulatedWindow>> alive;
    for (const auto& weak : journal_->windows) {
        if (auto window = weak.lock()) alive.push_back(window);
    }
    return alive;
}

}  // namespace platform
