/*
 * Checks how UnlockScript escapes a password for a keystroke script and how run hands its two
 * script lines to a runner. The parameterized cases check quote and password_script together. Only
 * backslash and double quote gain a leading backslash, and an absent password and an empty one
 * both quote to an empty string. The run tests use RecordingScriptRunner to capture each line in
 * order, including when the runner reports failure.
 */
#include "core/system_tools/unlock_script.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/core/recording_script_runner.h"

namespace {

// One row: a name for test output and test naming, the password handed to quote, and the exact
// escaped text expected back.
struct QuoteCase {
    const char* name;
    std::optional<std::string> password;
    std::string quoted;
};

// Lets googletest print a failing case by its name rather than by its raw bytes.
void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.name;
}

class UnlockScriptQuote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(UnlockScriptQuote, EscapesBackslashAndDoubleQuoteOnly) {
    const auto& c = GetParam();
    // quote is checked alone first. password_script must then be exactly the fixed keystroke
    // prefix, the same quoted text and a closing quote, so it adds no escaping of its own.
    EXPECT_EQ(UnlockScript::quote(c.password), c.quoted);
    EXPECT_EQ(UnlockScript::password_script(c.password),
              "tell application \"System Events\" to keystroke \"" + c.quoted + "\"");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnlockScriptQuote,
                         ::testing::Values(QuoteCase{"absent", std::nullopt, ""}, QuoteCase{"empty", std::string(), ""},
                                           QuoteCase{"plain", std::string("correct horse"), "correct horse"},
                                           QuoteCase{"double_quote", std::string("a\"b"), "a\\\"b"},
                                           QuoteCase{"backslash", std::string("a\\b"), "a\\\\b"},
                                           QuoteCase{"escaped_quote_in_input", std::string("\\\""), "\\\\\\\""},
                                           QuoteCase{"only_quotes", std::string("\"\""), "\\\"\\\""},
                                           QuoteCase{"other_punctuation", std::string("'$`%@&\n\t"), "'$`%@&\n\t"},
                                           // Multi-byte characters pass unchanged, even next to escaped ones.
                                           QuoteCase{"non_ascii", std::string("\xC3\xA9\"\xF0\x9F\x94\x91\\"),
                                                     "\xC3\xA9\\\"\xF0\x9F\x94\x91\\\\"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnlockScriptRun, ThePasswordLineThenTheReturnLineReachTheRunnerUnchanged) {
    RecordingScriptRunner runner(nullptr);
    UnlockScript("se\"cret").run(runner);
    ASSERT_EQ(runner.runs().size(), 2u);
    // The quote inside the password reaches the runner already escaped, inside the same line as
    // the keystroke command.
    EXPECT_EQ(runner.runs()[0].line, "tell application \"System Events\" to keystroke \"se\\\"cret\"");
    EXPECT_EQ(runner.runs()[1].line, "tell application \"System Events\" to keystroke return");
}

TEST(UnlockScriptRun, ARunnerThatFailsIsNotAnErrorAndTheReturnLineIsStillTried) {
    RecordingScriptRunner runner(nullptr);
    // With set_failing, every run reports failure. run must still not throw, and it must still
    // send the return keystroke as the second line, which is compared with kReturnScript.
    runner.set_failing(true);
    EXPECT_NO_THROW(UnlockScript("x").run(runner));
    ASSERT_EQ(runner.runs().size(), 2u);
    EXPECT_EQ(runner.runs()[1].line, UnlockScript::kReturnScript);
}

}  // namespace
