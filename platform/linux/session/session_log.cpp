#include "platform/linux/session/session_log.h"

#include <exception>

#include "platform/system/system_log.h"
#include "platform/text/bounded_text.h"

namespace platform {

void write_session_log(const std::string& line) {
    try {
        SystemLog::shared().write(line);
    } catch (const std::exception&) {
        // Nowhere left to report to.
    }
}

std::string describe_dbus_failure(const std::string& what, const QDBusError& error) {
    auto name = error.name().isEmpty() ? QStringLiteral("no answer") : error.name();
    auto text = what + ": " + name.toStdString();
    // The service's own words, cut: a service may send a whole traceback.
    if (!error.message().isEmpty()) text += ": " + bounded_text(error.message().toStdString(), kServiceTextLimit);
    return text;
}

}  // namespace platform
