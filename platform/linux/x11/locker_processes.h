#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// Finds a screen locker among the processes of one user, by program name, in
// a /proc file system.
class LockerProcesses {
public:
    // The lockers that grab the keyboard and announce nothing to the session.
    static std::vector<std::string> known_lockers();

    LockerProcesses(std::vector<std::string> names, std::string proc_root = "/proc", uid_t uid = ::getuid());

    // A process of the user whose program is on the list, if one runs. With
    // a display given, a locker started for another display (its DISPLAY
    // says so) does not count: it cannot be what holds our keyboard.
    std::optional<pid_t> find(const std::string& display = {}) const;

    // The same display, however written (":0", ":0.0", "unix:0").
    static bool same_display(const std::string& a, const std::string& b);

private:
    bool on_list(const std::string& pid_dir) const;
    static bool on_display(const std::string& pid_dir, const std::string& display);

    std::vector<std::string> names_;
    std::string proc_root_;
    uid_t uid_;
};

}  // namespace platform
