#include "platform/linux/system/syslog_system_log.h"

#include <syslog.h>

namespace platform {

SyslogSystemLog::SyslogSystemLog(std::string ident, Writer writer)
    : ident_(std::move(ident)), writer_(writer ? writer : &::syslog) {
    if (!writer) ::openlog(ident_.c_str(), LOG_PID, LOG_USER);
}

SyslogSystemLog::~SyslogSystemLog() {
    if (writer_ == &::syslog) ::closelog();
}

void SyslogSystemLog::write(const std::string& text) {
    writer_(LOG_USER | LOG_NOTICE, "%s", text.c_str());
}

}  // namespace platform
