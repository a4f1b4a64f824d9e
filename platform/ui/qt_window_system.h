#pragma once

#include <string>

#include "platform/ui/window_system.h"

namespace platform {

// The window system of the desktop, through Qt Widgets: windows come from
// Designer interface files ("<name>.ui") of a resources folder.
class QtWindowSystem : public WindowSystem {
public:
    explicit QtWindowSystem(std::string resources_directory);

    std::shared_ptr<Window> load_window(const std::string& interface_name) override;
    Size main_screen_size() const override;
    // The height of the panel along the top of the main screen: the gap
    // between the screen's top and the top of its available area.
    double status_bar_thickness() const override;
    void activate_ignoring_other_apps(bool flag) override;

    const std::string& resources_directory() const { return resources_directory_; }

private:
    std::string resources_directory_;
};

}  // namespace platform
