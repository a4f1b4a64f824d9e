#pragma once

#include <memory>
#include <string>

#include "platform/runtime/facility.h"
#include "platform/ui/window.h"

namespace platform {

// The window system as the application's own small windows see it: windows
// loaded from interface files by name, the main screen, the status bar and
// the application's place among the others.
class WindowSystem : public Facility<WindowSystem> {
public:
    static constexpr const char* kFacilityName = "window system";

    virtual ~WindowSystem() = default;

    // A new, hidden window from the named interface file of the application's
    // resources; none when the file cannot be loaded.
    virtual std::shared_ptr<Window> load_window(const std::string& interface_name) = 0;
    // Size of the main screen's frame.
    virtual Size main_screen_size() const = 0;
    // Thickness of the system's status bar along the top of the main screen;
    // 0 where there is none.
    virtual double status_bar_thickness() const = 0;
    // Brings the application in front of all others.
    virtual void activate_ignoring_other_apps(bool flag) = 0;
};

}  // namespace platform
