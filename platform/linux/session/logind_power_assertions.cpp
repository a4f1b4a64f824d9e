/*
 * Each successful Inhibit call yields a duplicated descriptor kept in held_ under a fresh
 * identifier; closing it, in release() or the destructor, ends the lock. Every failure goes
 * through fail(), which logs it and turns it into a SystemError with code -1.
 */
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
    // Locks still held end with the object.
    for (const auto& [id, fd] : held_) ::close(fd);
}

Result<PowerAssertions::AssertionID> LogindPowerAssertions::prevent_sleep(const std::string& name) {
    const std::string purpose = "Cannot hold off system sleep";
    if (!bus_.isConnected())
        return fail(describe_dbus_failure(purpose + " (the system bus is not connected)", bus_.lastError()));
    auto message = QDBusMessage::createMethodCall(LogindSession::kService, LogindSession::kManagerPath,
                                                  LogindSession::kManagerInterface, "Inhibit");
    message << QString("sleep") << QString(kWho) << QString::fromStdString(name) << QString("block");
    // Blocks for at most timeout_ms_; no answer in time comes back as an error reply and fails on
    // the next line.
    auto reply = bus_.call(message, QDBus::Block, timeout_ms_);
    if (reply.type() != QDBusMessage::ReplyMessage) return fail(describe_dbus_failure(purpose, QDBusError(reply)));
    auto descriptor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    // Our own copy, so that the lock ends exactly when we close it.
    int fd = descriptor.isValid() ? ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) return fail(purpose + ": logind's answer held no usable file descriptor");
    auto id = next_id_++;
    // On wrap-around 0 is skipped, so no identifier handed out is 0.
    if (next_id_ == 0) next_id_ = 1;
    held_.emplace(id, fd);
    return id;
}

Status LogindPowerAssertions::release(AssertionID id) {
    auto found = held_.find(id);
    // A second release of the same identifier fails here, since the first one erased it.
    if (found == held_.end()) return fail("Cannot release sleep assertion " + std::to_string(id) + ": it is not held");
    ::close(found->second);
    held_.erase(found);
    return Status::success();
}

SystemError LogindPowerAssertions::fail(const std::string& text) {
    write_session_log(text);
    return SystemError{-1, text};
}

}  // namespace platform
