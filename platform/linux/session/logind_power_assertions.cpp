#include "platform/linux/session/logind_power_assertions.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include "platform/linux/session/logind_session.h"
#include "platform/linux/session/session_log.h"

namespace platform {

LogindPowerAssertions::LogindPowerAssertions(QDBusConnection system_bus, int timeout_ms)
    : bus_(std::move(system_bus)), timeout_ms_(timeout_ms) {}

LogindPowerAssertions::~LogindPowerAssertions() {
    for (const auto& [id, fd] : held_) ::close(fd);
}

std::optional<LogindPowerAssertions::AssertionID> LogindPowerAssertions::prevent_sleep(const std::string& name) {
    const std::string purpose = "Cannot hold off system sleep";
    if (!bus_.isConnected()) {
        write_session_log(describe_dbus_failure(purpose + " (the system bus is not connected)", bus_.lastError()));
        return std::nullopt;
    }
    auto message = QDBusMessage::createMethodCall(LogindSession::kService, LogindSession::kManagerPath,
                                                  LogindSession::kManagerInterface, "Inhibit");
    message << QString("sleep") << QString(kWho) << QString::fromStdString(name) << QString("block");
    auto reply = bus_.call(message, QDBus::Block, timeout_ms_);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        write_session_log(describe_dbus_failure(purpose, QDBusError(reply)));
        return std::nullopt;
    }
    auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    // Our own copy, so that the lock ends exactly when we close it.
    int fd = descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) {
        write_session_log(purpose + ": logind's answer held no usable file descriptor");
        return std::nullopt;
    }
    auto id = next_id_++;
    if (next_id_ == 0) next_id_ = 1;
    held_.emplace(id, fd);
    return id;
}

bool LogindPowerAssertions::release(AssertionID id) {
    auto found = held_.find(id);
    if (found == held_.end()) {
        write_session_log("Cannot release sleep assertion " + std::to_string(id) + ": it is not held");
        return false;
    }
    ::close(found->second);
    held_.erase(found);
    return true;
}

}  // namespace platform
