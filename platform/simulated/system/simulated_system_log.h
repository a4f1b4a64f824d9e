#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "platform/system/listener_list.h"
#include "platform/system/system_log.h"

namespace platform {

// A system log kept in memory, newest last, bounded so a long run of the
// simulator does not grow without end.
class SimulatedSystemLog : public SystemLog {
public:
    static constexpr std::size_t kCapacity = 10000;

    void write(const std::string& text) override;

    const std::deque<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    bool contains_text(const std::string& needle) const;

    [[nodiscard]] ListenerSubscription on_line(std::function<void(const std::string&)> listener) {
        return listeners_.add(std::move(listener));
    }

private:
    std::deque<std::string> lines_;
    ListenerList<const std::string&> listeners_;
};

}  // namespace platform
