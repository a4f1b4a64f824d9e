/*
 * Checks that bounded_text returns texts within the byte limit unchanged and cuts longer ones only
 * at a character boundary, adding a marker and the count of bytes left out, and that utf8_cut
 * never reports more than the limit.
 */
#include "platform/text/bounded_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BoundCase {
    std::string text;
    std::size_t limit;
    std::string expected;
};

TEST(BoundedText, LongTextsAreCutAtACharacterAndSaySo) {
    const std::string phone = "\xe2\x98\x8e";  // three bytes
    // Worked case: "a" plus two phones is 7 bytes; with limit 5, "a" and one phone take 4, the
    // second phone would reach 7, so it goes whole and 3 bytes are reported.
    const BoundCase cases[] = {
        {"", 0, ""},
        {"short", 5, "short"},
        {"longer", 5, "longe\xe2\x80\xa6 (1 more bytes)"},
        // The limit falls inside the second phone: it is left out whole.
        {"a" + phone + phone, 5, "a" + phone + "\xe2\x80\xa6 (3 more bytes)"},
        {phone, 2, "\xe2\x80\xa6 (3 more bytes)"},
        {std::string(1000, 'x'), 300, std::string(300, 'x') + "\xe2\x80\xa6 (700 more bytes)"},
    };
    for (const auto& c : cases) {
        // The streamed size and limit tell which case failed.
        EXPECT_EQ(platform::bounded_text(c.text, c.limit), c.expected) << c.text.size() << " " << c.limit;
        EXPECT_LE(platform::utf8_cut(c.text, c.limit), c.limit);
    }
}

}  // namespace
