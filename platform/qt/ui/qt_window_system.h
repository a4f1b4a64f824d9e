#pragma once

#include <optional>
#include <string>

#include "platform/ui/window_system.h"

namespace platform {

// The window system of the desktop, through Qt Widgets: windows come from
// Designer interface files ("<name>.ui") among the main bundle's resources, or
// of a given folder.
class QtWindowSystem : public WindowSystem {
public:
    QtWindowSystem() = default;
    explicit QtWindowSystem(std::string resources_directory);

    std::shared_ptr<Window> load_window(const std::string& interface_name) override;
    Size main_screen_size() const override;
    // The height of the panel along the top of the main screen: the gap
    // between the screen's top and the top of its available area.
    double status_bar_thickness() const override;
    void activate_ignoring_other_apps(bool flag) override;

private:
    std::optional<std::string> interface_file_path(const std::string& interface_name) const;

    std::optional<std::string> resources_directory_;
};

}  // namespace platform
