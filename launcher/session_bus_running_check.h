#pragma once

#include <QDBusConnection>
#include <functional>
#include <string>

namespace launcher {

// An application counts as running when it owns its bundle identifier as a
// name on the session bus; the main program claims it from its start. With no
// session bus, nothing counts as running.
class SessionBusRunningCheck {
public:
    explicit SessionBusRunningCheck(QDBusConnection connection);

    // Asks the bus without blocking; `answer` runs on the main thread.
    void operator()(const std::string& bundle_identifier, std::function<void(bool running)> answer) const;

private:
    QDBusConnection connection_;
};

}  // namespace launcher
