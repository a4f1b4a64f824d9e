#include "platform/ui/window.h"

#include "platform/runtime/clock.h"

namespace platform {

void Window::run_click_handler(std::function<void()> handler) {
    if (!handler) return;
    try {
        handler();
    } catch (...) {
        report_current_exception("window click");
    }
}

}  // namespace platform
