#pragma once

#include <string>

#include "platform/system/display_waker.h"

namespace platform {

// Wakes an X11 display before anything is typed into it: resets the screen
// saver's idle time and, where DPMS is enabled, turns the monitor on. A
// failure is answered, not logged: the waker that chains this one logs it.
class X11DisplayWaker : public DisplayWaker {
public:
    explicit X11DisplayWaker(std::string display_name = {});

    Status wake_display() override;

private:
    std::string display_name_;
};

}  // namespace platform
