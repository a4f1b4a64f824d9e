/*
 * Appends lines to a deque, drops the oldest line once it reaches kCapacity, and passes each new
 * line to the listeners.
 */
#include "platform/simulated/system/simulated_system_log.h"

#include <algorithm>

namespace platform {

void SimulatedSystemLog::write(const std::string& text) {
    std::string line = text;  // `text` may be one of our own lines
    if (lines_.size() == kCapacity) lines_.pop_front();
    lines_.push_back(line);
    listeners_.notify(line);
}

bool SimulatedSystemLog::contains_text(const std::string& needle) const {
    // Matches a substring anywhere in any kept line; an empty needle matches whenever at least one
    // line exists.
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const std::string& line) { return line.find(needle) != std::string::npos; });
}

}  // namespace platform
