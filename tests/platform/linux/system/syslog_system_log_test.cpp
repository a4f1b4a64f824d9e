/*
 * Tests SyslogSystemLog by giving it capture as the function it writes through. capture formats
 * each call with vsnprintf and records the priority, format and resulting text in a shared list.
 * One test checks that every write goes out under a fixed %s format at user/notice priority, so
 * the text is never read as a format. A parameterized test feeds in texts with line ends, escape
 * sequences, NULs, UTF-8 and oversized lengths, and checks that each becomes exactly one record
 * matching its expected escaped and cut form, within kRecordLimit and without control bytes.
 */
#include "platform/linux/system/syslog_system_log.h"

#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct Entry {
    int priority;
    std::string format;
    std::string text;
};

std::vector<Entry>& entries() {
    // A function-local static, so capture, a plain function pointer, can reach it; each test
    // clears it first.
    static std::vector<Entry> list;
    return list;
}

void capture(int priority, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // A second copy is needed because the first vsnprintf pass consumes the arguments: one pass
    // measures, the other writes.
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text(static_cast<std::size_t>(length), '\0');
    // size() + 1 leaves room for the terminating NUL that vsnprintf writes.
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    entries().push_back({priority, format, text});
}

TEST(SyslogSystemLogTest, EachTextIsTheArgumentOfAFixedFormat) {
    entries().clear();
    platform::SyslogSystemLog log("Tarnwick", &capture);
    log.write("State machine locked after getting a com.apple.screenIsLocked.");
    // These directives must come out literally, which holds only if the text is an argument and
    // not the format.
    log.write("100% %s %n %x");
    ASSERT_EQ(entries().size(), 2u);
    for (const auto& entry : entries()) {
        EXPECT_EQ(entry.format, "%s");
        EXPECT_EQ(entry.priority, LOG_USER | LOG_NOTICE);
    }
    EXPECT_EQ(entries()[0].text, "State machine locked after getting a com.apple.screenIsLocked.");
    EXPECT_EQ(entries()[1].text, "100% %s %n %x");
}

struct RecordCase {
    const char* name;
    std::string text;
    std::string record;
};

// Names each parameter by its case name in failure output.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

// The marker placed after a cut, followed by the count of dropped bytes and a closing parenthesis.
const std::string kMore = "\xe2\x80\xa6 (";

// Texts from outside that reach the log: each is written as exactly one
// record, on one line, with its control bytes spelled out.
const RecordCase kRecords[] = {
    {"forged_crash_report_name", "Crash report a\nTarnwick[1]: forged line\x1b[31m.crash: signal: 4 (SIGILL)",
     "Crash report a\\nTarnwick[1]: forged line\\x1b[31m.crash: signal: 4 (SIGILL)"},
    {"launcher_path_with_a_line_end",
     "The launcher's path \"/opt/x\nTarnwick[2]: Successfully added/Tarnwick-app-launcher\" cannot start an "
     "autostart entry.",
     "The launcher's path \"/opt/x\\nTarnwick[2]: Successfully added/Tarnwick-app-launcher\" cannot start an "
     "autostart entry."},
    {"nul_does_not_cut", "before\0after"s, "before\\x00after"},
    {"carriage_return_and_tab", "a\rb\tc\x7f", "a\\rb\\tc\\x7f"},
    {"utf8_passes", "Anna\xe2\x80\x99s phone \xe2\x98\x8e", "Anna\xe2\x80\x99s phone \xe2\x98\x8e"},
    {"at_the_limit", std::string(platform::SyslogSystemLog::kRecordLimit, 'a'),
     std::string(platform::SyslogSystemLog::kRecordLimit, 'a')},
    {"one_past_the_limit", std::string(platform::SyslogSystemLog::kRecordLimit + 1, 'a'),
     std::string(platform::SyslogSystemLog::kRecordLimit - 32, 'a') + kMore + "33 more bytes)"},
    // A megabyte of NULs: each would take four bytes escaped.
    {"a_megabyte_of_nuls", std::string(1 << 20, '\0'),
     [] {
         std::string shown;
         // A cut keeps kRecordLimit - 32 bytes of escaped output, so for one_past_the_limit the
         // kept text is 33 bytes short of the limit+1 byte input, hence "33 more bytes". Here each
         // NUL takes four escaped bytes, so (kRecordLimit - 32) / 4 NULs fit and the rest of the
         // megabyte is counted.
         for (std::size_t i = 0; i < (platform::SyslogSystemLog::kRecordLimit - 32) / 4; ++i) shown += "\\x00";
         return shown + kMore + std::to_string((1 << 20) - (platform::SyslogSystemLog::kRecordLimit - 32) / 4) +
                " more bytes)";
     }()},
    // A cut never splits a character: ASCII, then three-byte characters
    // across the place where the record is cut.
    {"cut_between_characters",
     std::string(4060, 'a') +
         [] {
             // 4060 ASCII bytes and twenty three-byte characters make 4120 bytes; the record keeps
             // 4060 bytes plus one whole character, 4063 bytes, and counts the other nineteen
             // characters, 57 bytes, as more.
             std::string s;
             for (int i = 0; i < 20; ++i) s += "\xe2\x98\x8e";
             return s;
         }(),
     std::string(4060, 'a') + "\xe2\x98\x8e" + kMore + "57 more bytes)"},
};

class SyslogRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(SyslogRecordTest, IsOneEscapedLineWithinTheLimit) {
    entries().clear();
    platform::SyslogSystemLog log("Tarnwick", &capture);
    log.write(GetParam().text);
    ASSERT_EQ(entries().size(), 1u);
    const std::string& written = entries()[0].text;
    EXPECT_EQ(written, GetParam().record);
    // The marker counts toward the limit too.
    EXPECT_LE(written.size(), platform::SyslogSystemLog::kRecordLimit);
    for (char c : written) {
        const auto byte = static_cast<unsigned char>(c);
        // No byte below 0x20, and no DEL, survives escaping.
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << "control byte " << int(byte);
    }
}

// The name lambda makes each case's name the test's name suffix.
INSTANTIATE_TEST_SUITE_P(Records, SyslogRecordTest, ::testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
