#pragma once

#include <optional>
#include <string>

namespace platform {

// Wakes an X11 display before anything is typed into it: resets the screen
// saver's idle time and, where DPMS is enabled, turns the monitor on.
class X11DisplayWaker {
public:
    explicit X11DisplayWaker(std::string display_name = {});

    // The failure's text, or none when the display was woken.
    std::optional<std::string> wake_display();

private:
    std::string display_name_;
};

}  // namespace platform
