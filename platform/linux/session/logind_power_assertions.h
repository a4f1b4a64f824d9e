#pragma once

#include <QDBusConnection>
#include <cstdint>
#include <map>
#include <string>

#include "platform/system/power_assertions.h"

namespace platform {

// Holds off system sleep with a logind inhibitor lock:
// Inhibit("sleep", "Tarnwick", <name>, "block") hands back a file descriptor,
// and the lock lasts while it is open; releasing closes it.
//
// Taking the lock is a question that must be answered at once (the caller
// reports whether it worked), so it is the one blocking call here, kept short
// by a timeout. Releasing needs no call at all.
class LogindPowerAssertions : public PowerAssertions {
public:
    static constexpr int kDefaultTimeoutMs = 2000;
    static constexpr const char* kWho = "Tarnwick";

    explicit LogindPowerAssertions(QDBusConnection system_bus, int timeout_ms = kDefaultTimeoutMs);
    ~LogindPowerAssertions() override;
    LogindPowerAssertions(const LogindPowerAssertions&) = delete;
    LogindPowerAssertions& operator=(const LogindPowerAssertions&) = delete;

    // The new assertion's identifier (never 0), or a failure when logind
    // refused or did not answer in time (logged).
    Result<AssertionID> prevent_sleep(const std::string& name) override;
    // Closes the assertion's lock. Fails for an identifier not held (logged).
    Status release(AssertionID id) override;

    std::size_t held() const { return held_.size(); }

private:
    static SystemError fail(const std::string& text);

    QDBusConnection bus_;
    int timeout_ms_;
    AssertionID next_id_ = 1;
    std::map<AssertionID, int> held_;  // identifier -> our own copy of the lock's descriptor
};

}  // namespace platform
