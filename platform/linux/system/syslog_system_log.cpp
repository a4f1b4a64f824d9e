#include "platform/linux/system/syslog_system_log.h"

#include <syslog.h>

#include "platform/text/escaped_line.h"

namespace platform {

SyslogSystemLog::SyslogSystemLog(std::string ident, Writer writer, bool copy_to_standard_error)
    : ident_(std::move(ident)), writer_(writer ? writer : &::syslog) {
    if (!writer) ::openlog(ident_.c_str(), LOG_PID | (copy_to_standard_error ? LOG_PERROR : 0), LOG_USER);
}

SyslogSystemLog::~SyslogSystemLog() {
    if (writer_ == &::syslog) ::closelog();
}

std::string SyslogSystemLog::record(std::string_view text) {
    // Room kept at the end of a cut record for saying how much was cut.
    constexpr std::size_t kNoteRoom = 32;
    std::string out;
    std::size_t used = 0;  // bytes of `text` written so far
    std::size_t kept_out = 0, kept_used = 0;
    while (used < text.size()) {
        // One byte, or a whole UTF-8 sequence, so that no character is split.
        std::size_t length = 1;
        if (static_cast<unsigned char>(text[used]) >= 0xC0) {
            while (length < 4 && used + length < text.size() &&
                   (static_cast<unsigned char>(text[used + length]) & 0xC0) == 0x80)
                ++length;
        }
        const std::string escaped = escaped_line(text.substr(used, length));
        if (out.size() + escaped.size() > kRecordLimit) break;
        out += escaped;
        used += length;
        if (out.size() <= kRecordLimit - kNoteRoom) {
            kept_out = out.size();
            kept_used = used;
        }
    }
    if (used == text.size()) return out;
    out.resize(kept_out);
    return out + "\xe2\x80\xa6 (" + std::to_string(text.size() - kept_used) + " more bytes)";
}

void SyslogSystemLog::write(const std::string& text) {
    writer_(LOG_USER | LOG_NOTICE, "%s", record(text).c_str());
}

}  // namespace platform
