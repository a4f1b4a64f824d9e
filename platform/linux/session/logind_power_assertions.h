#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace platform {

// Holds off system sleep with a logind inhibitor lock:
// Inhibit("sleep", "Tarnwick", <name>, "block") hands back a file descriptor,
// and the lock lasts while it is open; releasing closes it.
//
// Taking the lock is a question that must be answered at once (the caller
// reports whether it worked), so it is the one blocking call here, kept short
// by a timeout. Releasing needs no call at all.
class LogindPowerAssertions {
public:
    using AssertionID = std::uint32_t;
    static constexpr int kDefaultTimeoutMs = 2000;
    static constexpr const char* kWho = "Tarnwick";

    explicit LogindPowerAssertions(QDBusConnection system_bus, int timeout_ms = kDefaultTimeoutMs);
    ~LogindPowerAssertions();
    LogindPowerAssertions(const LogindPowerAssertions&) = delete;
    LogindPowerAssertions& operator=(const LogindPowerAssertions&) = delete;

    // The new assertion's identifier (never 0), or none when logind refused
    // or did not answer in time (logged).
    std::optional<AssertionID> prevent_sleep(const std::string& name);
    // Closes the assertion's lock. False for an identifier not held (logged).
    bool release(AssertionID id);

    std::size_t held() const { return held_.size(); }

private:
    QDBusConnection bus_;
    int timeout_ms_;
    AssertionID next_id_ = 1;
    std::map<AssertionID, int> held_;  // identifier -> our own copy of the lock's descriptor
};

}  // namespace platform
