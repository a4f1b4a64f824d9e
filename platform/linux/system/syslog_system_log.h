#pragma once

#include <string>

#include "platform/system/system_log.h"

namespace platform {

// The system log of Linux: syslog(3), facility user, priority notice. Each
// entry goes through the fixed format "%s", so a text is never read as a
// format.
class SyslogSystemLog : public SystemLog {
public:
    // The C library's syslog, or a stand-in with the same calling convention.
    using Writer = void (*)(int priority, const char* format, ...);

    explicit SyslogSystemLog(std::string ident = "Tarnwick", Writer writer = nullptr);
    ~SyslogSystemLog() override;
    SyslogSystemLog(const SyslogSystemLog&) = delete;
    SyslogSystemLog& operator=(const SyslogSystemLog&) = delete;

    void write(const std::string& text) override;

private:
    // openlog keeps the pointer: the text lives as long as this object.
    std::string ident_;
    Writer writer_;
};

}  // namespace platform
