#pragma once

#include <string>
#include <vector>

namespace launcher {

// Starts a program as a process of its own, not a child the launcher waits
// for: it keeps running after the launcher quits.
class DetachedProcessStarter {
public:
    // True when the program was found and started.
    bool operator()(const std::string& program, const std::vector<std::string>& arguments) const;
};

}  // namespace launcher
