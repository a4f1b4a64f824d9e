/*
 * Tests the simulated script interpreter, which understands a line that types quoted text and a
 * line that presses Return, and refuses everything else. parse_line is a static check that yields
 * a command or nothing. run parses the line, drives the screen it was built on, and counts the
 * scripts it ran and refused.
 */
#include "platform/simulated/system/simulated_script_interpreter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using platform::SimulatedScriptInterpreter;
using Kind = SimulatedScriptInterpreter::Command::Kind;

// A typing line is this prefix, then the text with backslash escapes, then a closing quote.
const std::string kTypePrefix = "tell application \"System Events\" to keystroke \"";
const std::string kReturnLine = "tell application \"System Events\" to keystroke return";

struct ParseCase {
    std::string line;
    std::optional<std::string> typed;  // none: the return line
};

// Inside the quotes only the escaped quote and the escaped backslash are understood. A raw newline
// is kept in the text, trailing spaces and a carriage return after the closing quote are dropped,
// as is a trailing newline after the return line, and non-ASCII bytes pass through unchanged.
TEST(SimulatedScriptInterpreterParse, UnderstandsTheTypingLineAndItsEscapes) {
    const ParseCase cases[] = {
        {kTypePrefix + "\"", std::string()},
        {kTypePrefix + "plain\"", std::string("plain")},
        {kTypePrefix + "a\\\"b\"", std::string("a\"b")},
        {kTypePrefix + "back\\\\slash\"", std::string("back\\slash")},
        {kTypePrefix + "\\\\\\\"\"", std::string("\\\"")},
        {kTypePrefix + "two\nlines\"", std::string("two\nlines")},
        {kTypePrefix + "gr\xC3\xBC\xC3\x9F\"  \r", std::string("gr\xC3\xBC\xC3\x9F")},
        {kReturnLine, std::nullopt},
        {kReturnLine + "\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto command = SimulatedScriptInterpreter::parse_line(c.line);
        ASSERT_TRUE(command.has_value());
        if (c.typed) {
            EXPECT_EQ(command->kind, Kind::keystroke_text);
            EXPECT_EQ(command->text, *c.typed);
        } else {
            EXPECT_EQ(command->kind, Kind::keystroke_return);
        }
    }
}

// Refused: an unknown escape such as \n, an unescaped quote inside the text, anything joined after
// the command, another target application, another command, and keys other than return.
TEST(SimulatedScriptInterpreterParse, RefusesEverythingElse) {
    const std::string lines[] = {
        "",
        kTypePrefix + "unterminated",
        kTypePrefix + "bad \\n escape\"",
        kTypePrefix + "stray \" quote\"",
        kTypePrefix + "text\" & \"more\"",
        kReturnLine + " & return",
        "tell application \"Finder\" to keystroke \"x\"",
        "do shell script \"rm -rf /\"",
        "tell application \"System Events\" to keystroke tab",
    };
    for (const auto& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(SimulatedScriptInterpreter::parse_line(line).has_value());
    }
}

class SimulatedScriptInterpreterRun : public testing_support::VirtualTimeTest {
protected:
    // The password holds a quote, so the typing line must escape it to unlock; the screen starts
    // locked.
    SimulatedScriptInterpreterRun() {
        user->set_login_password("pa\"ss");
        screen->lock_by_user();
    }

    std::shared_ptr<platform::SimulatedUserAccount> user = std::make_shared<platform::SimulatedUserAccount>(7, "u");
    std::shared_ptr<platform::SimulatedScreen> screen = std::make_shared<platform::SimulatedScreen>(user);
    SimulatedScriptInterpreter interpreter{screen};
};

// Each run becomes one keystroke on the screen, and the screen unlocks only when the Return line
// is run.
TEST_F(SimulatedScriptInterpreterRun, TheTypingLineThenTheReturnLineUnlocks) {
    EXPECT_TRUE(interpreter.run(kTypePrefix + "pa\\\"ss\"").ok());
    EXPECT_TRUE(screen->locked());
    EXPECT_TRUE(interpreter.run(kReturnLine).ok());
    EXPECT_FALSE(screen->locked());
    EXPECT_EQ(interpreter.scripts_run(), 2u);
    EXPECT_EQ(screen->keystrokes().size(), 2u);
}

TEST_F(SimulatedScriptInterpreterRun, ALineNotUnderstoodTypesNothingAndFails) {
    // The first refusal is a valid typing line followed by a second line, so a script is accepted
    // only when all of it is one understood line; none of the refused scripts types anything.
    const std::string refused[] = {kTypePrefix + "pa\\\"ss\"\nbeep", "beep", kReturnLine + " & return", ""};
    for (const auto& line : refused) {
        auto status = interpreter.run(line);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error()->code, SimulatedScriptInterpreter::kScriptError);
        // The refusal never repeats the line, which may hold a password.
        EXPECT_EQ(status.error()->description, SimulatedScriptInterpreter::kRefusal);
    }
    EXPECT_TRUE(screen->keystrokes().empty());
    EXPECT_EQ(interpreter.scripts_refused(), 4u);
    EXPECT_EQ(interpreter.scripts_run(), 0u);
}

}  // namespace
