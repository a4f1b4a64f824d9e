#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/system/system_log.h"

namespace platform {

// The system log of Linux: syslog(3), facility user, priority notice. Each
// entry goes through the fixed format "%s", so a text is never read as a
// format, and is written as one line: control bytes that reached the text
// from outside (a file name, a path, a service's message) are written escaped
// as \n, \r, \t or \xHH, so they can neither forge a second record nor drive
// a terminal; a record past kRecordLimit bytes is cut and says so.
class SyslogSystemLog : public SystemLog {
public:
    // The C library's syslog, or a stand-in with the same calling convention.
    using Writer = void (*)(int priority, const char* format, ...);

    // Well below what syslog daemons take in one record (rsyslog: 8 KiB by
    // default), and far more than any line of ours.
    static constexpr std::size_t kRecordLimit = 4096;

    // With `copy_to_standard_error` every record also goes to standard error
    // as "<ident>[<pid>]: <record>" (syslog's LOG_PERROR).
    explicit SyslogSystemLog(std::string ident = "Tarnwick", Writer writer = nullptr,
                             bool copy_to_standard_error = false);
    ~SyslogSystemLog() override;
    SyslogSystemLog(const SyslogSystemLog&) = delete;
    SyslogSystemLog& operator=(const SyslogSystemLog&) = delete;

    void write(const std::string& text) override;

    // The record written for `text`: escaped, and cut to kRecordLimit bytes.
    static std::string record(std::string_view text);

private:
    // openlog keeps the pointer: the text lives as long as this object.
    std::string ident_;
    Writer writer_;
};

}  // namespace platform
