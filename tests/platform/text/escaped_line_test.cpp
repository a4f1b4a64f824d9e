/*
 * Checks that escaped_line writes newline, carriage return and tab by name, writes other control
 * bytes (NUL and DEL included) as lowercase two-digit hex escapes, and passes printable ASCII,
 * backslashes and multibyte UTF-8 unchanged.
 */
#include "platform/text/escaped_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapedLine, ControlBytesAreWrittenOutAndEverythingElsePasses) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain text, 100 % printable ~", "plain text, 100 % printable ~"},
        {"two\nlines", "two\\nlines"},
        {"cr\rtab\t", "cr\\rtab\\t"},
        {"cut\0here"s, "cut\\x00here"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"del\x7f", "del\\x7f"},
        {"\x01\x1f", "\\x01\\x1f"},
        {"caf\xc3\xa9 \xf0\x9f\x93\xb1", "caf\xc3\xa9 \xf0\x9f\x93\xb1"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(platform::escaped_line(text), expected) << expected;
}

}  // namespace
