#include "platform/linux/system/syslog_system_log.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Entry {
    int priority;
    std::string format;
    std::string text;
};

std::vector<Entry>& entries() {
    static std::vector<Entry> list;
    return list;
}

void capture(int priority, const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    entries().push_back({priority, format, buffer});
}

TEST(SyslogSystemLogTest, EachTextIsTheArgumentOfAFixedFormat) {
    entries().clear();
    platform::SyslogSystemLog log("Tarnwick", &capture);
    log.write("State machine locked after getting a com.apple.screenIsLocked.");
    log.write("100% %s %n %x");
    ASSERT_EQ(entries().size(), 2u);
    for (const auto& entry : entries()) {
        EXPECT_EQ(entry.format, "%s");
        EXPECT_EQ(entry.priority, LOG_USER | LOG_NOTICE);
    }
    EXPECT_EQ(entries()[0].text, "State machine locked after getting a com.apple.screenIsLocked.");
    EXPECT_EQ(entries()[1].text, "100% %s %n %x");
}

}  // namespace
