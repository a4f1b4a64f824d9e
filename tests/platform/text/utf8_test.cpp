/*
 * Checks decode_utf8 against well-formed sequences of one to four bytes and against each malformed
 * kind: stray or bad continuation bytes, invalid and five-byte leads, truncation, overlong forms,
 * surrogates and code points above the highest.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Utf8Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
    bool valid;
};

TEST(DecodeUtf8, AcceptsWellFormedAndRefusesMalformedBytes) {
    const Utf8Case cases[] = {
        {"empty", {}, true},
        {"ascii", {'8', '5'}, true},
        {"nul byte", {'a', 0x00, 'b'}, true},
        {"two bytes", {0xC3, 0xA9}, true},
        {"three bytes", {0xE2, 0x82, 0xAC}, true},
        {"four bytes", {0xF0, 0x9F, 0x93, 0xB1}, true},
        {"highest code point", {0xF4, 0x8F, 0xBF, 0xBF}, true},
        {"stray continuation", {0x80}, false},
        {"invalid lead", {0xFF, 0xFE}, false},
        {"truncated", {'4', 0xC3}, false},
        {"bad continuation", {0xE2, 0x28, 0xA1}, false},
        {"overlong two", {0xC0, 0x80}, false},
        {"overlong three", {0xE0, 0x80, 0xAF}, false},
        {"surrogate", {0xED, 0xA0, 0x80}, false},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, false},
        {"five-byte lead", {0xF8, 0x88, 0x80, 0x80, 0x80}, false},
    };
    for (const auto& c : cases) {
        // The label names the failing case, since the byte vectors themselves print poorly.
        SCOPED_TRACE(c.label);
        auto text = platform::decode_utf8(c.bytes);
        // ASSERT ends the whole test on a mismatch, so an empty result is never dereferenced
        // below.
        ASSERT_EQ(text.has_value(), c.valid);
        if (c.valid) {
            // A valid decode must give back exactly the input bytes, with nothing rewritten.
            EXPECT_EQ(*text, std::string(c.bytes.begin(), c.bytes.end()));
        }
    }
}

}  // namespace
