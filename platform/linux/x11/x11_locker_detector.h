#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11/locker_processes.h"

namespace platform {

class X11Connection;

// Tells whether a plain X11 screen locker has the screen: one from the list,
// run by this user, is up and holds the keyboard grab. A grab alone is not
// enough: games, virtual-machine viewers and open menus grab the keyboard too.
// Cheap enough to ask about once a second: a look in /proc, and one grab
// attempt that is released at once when it succeeds.
class X11LockerDetector {
public:
    X11LockerDetector(std::vector<std::string> lockers = LockerProcesses::known_lockers(),
                      std::string display_name = {}, std::string proc_root = "/proc");

    // True while a listed locker holds the grab; none when there is no
    // display to ask (the reason in last_failure()).
    std::optional<bool> locked();
    // The same, on a connection the caller already has.
    bool locked(X11Connection& connection) const;

    const std::string& last_failure() const { return last_failure_; }

private:
    LockerProcesses lockers_;
    std::string display_name_;
    std::string last_failure_;
};

}  // namespace platform
