#pragma once

#include <QDBusError>
#include <QString>
#include <string>

namespace platform {

// Writes one line to the system log; a log that fails or is missing is
// swallowed, since callers sit on Qt's event loop and must not throw.
void write_session_log(const std::string& line);

// "<what>: <D-Bus error name>: <its message>", for a log line or a failure
// text.
std::string describe_dbus_failure(const std::string& what, const QDBusError& error);

}  // namespace platform
