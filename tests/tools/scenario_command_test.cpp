/*
 * Tests ScenarioCommand::parse, which turns one scenario line into a command or, for a blank or
 * comment line, into nothing. The tests cover the kind each command word maps to, how arguments
 * are split or kept as the rest of the line, how setting values are typed, and the exact
 * ScenarioError message, with its line number, for each refused line.
 */
#include "tools/sim/scenario_command.h"

#include <gtest/gtest.h>

#include "tools/sim/scenario_error.h"

namespace {

using Kind = ScenarioCommand::Kind;

TEST(ScenarioCommandTest, BlankAndCommentLinesAreNoCommands) {
    // Empty, whitespace-only and comment lines, indented or not, yield an empty optional rather
    // than an error, so a script may hold them anywhere.
    for (const char* line : {"", "   ", "# walking away", "   # indented comment", "\t"}) {
        EXPECT_FALSE(ScenarioCommand::parse(line, 1).has_value()) << line;
    }
}

TEST(ScenarioCommandTest, ReadsEachCommandWithItsArguments) {
    // The trailing comment is stripped before the arguments are read, and the line number given to
    // parse is kept on the command for later error messages.
    auto wait = ScenarioCommand::parse("wait 2.5  # two and a half", 3);
    ASSERT_TRUE(wait);
    EXPECT_EQ(wait->kind, Kind::wait);
    EXPECT_EQ(wait->line, 3);
    EXPECT_EQ(wait->seconds, 2.5);
    // 86400 seconds is the largest wait accepted; the refusal test shows that 86400.001 already
    // fails.
    auto longest = ScenarioCommand::parse("wait 86400", 3);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->seconds, ScenarioCommand::kLongestWait);

    // The identifier is kept as text in arguments, while the second word is also parsed into rssi
    // as a signed integer, -76 here.
    auto report = ScenarioCommand::parse("report 6F1C2A9E-1D2B-4C3D-8E4F-5A6B7C8D9E0F -76", 4);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->kind, Kind::report);
    EXPECT_EQ(report->arguments[0], "6F1C2A9E-1D2B-4C3D-8E4F-5A6B7C8D9E0F");
    EXPECT_EQ(report->rssi, -76);

    // phone keeps all four words as strings, the charge among them; its usage test below shows
    // three words are refused.
    auto phone = ScenarioCommand::parse("phone ID Name UID 57", 5);
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->arguments, (std::vector<std::string>{"ID", "Name", "UID", "57"}));

    struct Case {
        const char* line;
        Kind kind;
    };
    // Each command word in the table must map to its own Kind; double-click maps to double_click,
    // and no arguments are checked here.
    for (Case c : {Case{"bluetooth off", Kind::bluetooth},
                   Case{"device X", Kind::device},
                   Case{"battery X 9", Kind::battery},
                   Case{"screen ignore", Kind::screen},
                   Case{"watch UID", Kind::watch},
                   Case{"unwatch", Kind::unwatch},
                   Case{"click", Kind::click},
                   Case{"state", Kind::state},
                   Case{"panel", Kind::panel},
                   Case{"field threshold 30", Kind::field},
                   Case{"sheet", Kind::sheet},
                   Case{"type x", Kind::type},
                   Case{"press OK", Kind::press},
                   Case{"confirm", Kind::confirm},
                   Case{"cancel", Kind::cancel},
                   Case{"screenshot linked_phone-2", Kind::screenshot},
                   Case{"launch", Kind::launch},
                   Case{"window", Kind::window},
                   Case{"menu", Kind::menu},
                   Case{"rows", Kind::rows},
                   Case{"double-click 3", Kind::double_click},
                   Case{"toggle calibrate", Kind::toggle}}) {
        auto command = ScenarioCommand::parse(c.line, 1);
        ASSERT_TRUE(command) << c.line;
        EXPECT_EQ(command->kind, c.kind) << c.line;
    }
}

TEST(ScenarioCommandTest, LaunchTakesAnyWordsAndTitlesAndTypedTextsAreTheRestOfTheLine) {
    struct Case {
        const char* line;
        Kind kind;
        const char* argument;
    };
    // launch splits any number of words into separate arguments, and with none its argument list
    // is empty rather than an error.
    auto launch = ScenarioCommand::parse("launch autolaunch fsm", 1);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->kind, Kind::launch);
    EXPECT_EQ(launch->arguments, (std::vector<std::string>{"autolaunch", "fsm"}));
    auto bare = ScenarioCommand::parse("launch", 1);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->arguments.empty());

    // For choose, press and type, the argument is the single rest of the line: spaces inside are
    // kept, spaces around it are trimmed, and a trailing comment is dropped, so "type x # a
    // comment" types only "x".
    for (Case c : {Case{"choose Ideas & Support", Kind::choose, "Ideas & Support"},
                   Case{"press Link phone", Kind::press, "Link phone"},
                   Case{"press   Check for updates...  ", Kind::press, "Check for updates..."},
                   Case{"type two  spaces", Kind::type, "two  spaces"}, Case{"type x # a comment", Kind::type, "x"}}) {
        auto command = ScenarioCommand::parse(c.line, 1);
        ASSERT_TRUE(command) << c.line;
        EXPECT_EQ(command->kind, c.kind) << c.line;
        EXPECT_EQ(command->arguments, std::vector<std::string>{c.argument}) << c.line;
    }
}

TEST(ScenarioCommandTest, SettingValuesTakeTheKindOfTheSetting) {
    struct Case {
        const char* line;
        platform::Value value;
    };
    // A set value takes the type of its setting: integers, which may be negative, for threshold
    // and max_timeout, booleans for the lock and unlock flags, and text for the name. "none" gives
    // an empty Value, and a password's quote character is kept as typed.
    for (const Case& c :
         {Case{"set threshold 30", platform::Value(30)}, Case{"set max_timeout -2", platform::Value(-2)},
          Case{"set lock_on_signal false", platform::Value(false)},
          Case{"set unlock_on_signal true", platform::Value(true)},
          Case{"set linked_device_name Phone", platform::Value("Phone")}, Case{"set threshold none", platform::Value()},
          Case{"password none", platform::Value()}, Case{"password s3cr\"t", platform::Value("s3cr\"t")},
          Case{"keychain none", platform::Value()}}) {
        auto command = ScenarioCommand::parse(c.line, 1);
        ASSERT_TRUE(command) << c.line;
        EXPECT_EQ(command->value, c.value) << c.line;
    }
}

TEST(ScenarioCommandTest, RefusesUnknownCommandsAndBadArgumentsNamingTheLine) {
    struct Case {
        const char* line;
        const char* message;
    };
    for (Case c : {
             Case{"jump 3", "line 7: unknown command \"jump\""},
             Case{"wait", "line 7: usage: wait SECONDS"},
             Case{"wait 1 2", "line 7: usage: wait SECONDS"},
             Case{"wait -1", "line 7: wait takes a number of seconds (got \"-1\")"},
             Case{"wait soon", "line 7: wait takes a number of seconds (got \"soon\")"},
             Case{"wait 86400.001", "line 7: wait takes at most 86400 seconds (got \"86400.001\")"},
             Case{"bluetooth maybe", "line 7: bluetooth takes on, off or unsupported (got \"maybe\")"},
             Case{"screen dim", "line 7: screen takes lock, unlock, ignore or obey (got \"dim\")"},
             Case{"report X loud", "line 7: report takes an RSSI in dBm (got \"loud\")"},
             Case{"phone X Y Z", "line 7: usage: phone ID NAME UID CHARGE"},
             Case{"set volume 3", "line 7: set: unknown setting \"volume\""},
             Case{"set threshold high", "line 7: set: threshold takes an integer or none (got \"high\")"},
             Case{"set lock_on_signal 1", "line 7: set: lock_on_signal takes true, false or none (got \"1\")"},
             Case{"click now", "line 7: usage: click"},
             Case{"password", "line 7: usage: password TEXT|none"},
             Case{"press", "line 7: usage: press TITLE"},
             Case{"type   ", "line 7: usage: type TEXT"},
             Case{"panel now", "line 7: usage: panel"},
             Case{"field threshold", "line 7: usage: field threshold|max_timeout VALUE"},
             Case{"double-click", "line 7: usage: double-click N"},
             Case{"double-click -1", "line 7: double-click takes a row number from 0 (got \"-1\")"},
             Case{"double-click first", "line 7: double-click takes a row number from 0 (got \"first\")"},
             Case{"toggle help", "line 7: toggle takes lock_unlock or calibrate (got \"help\")"},
             Case{"window now", "line 7: usage: window"},
             Case{"choose", "line 7: usage: choose TITLE"},
             Case{"menu all", "line 7: usage: menu"},
             Case{"field volume 3", "line 7: field takes threshold or max_timeout (got \"volume\")"},
             Case{"screenshot ../escape",
                  "line 7: screenshot takes a name of letters, digits, \"_\" and \"-\" (got "
                  "\"../escape\")"},
             Case{"screenshot -x", "line 7: screenshot takes a name of letters, digits, \"_\" and \"-\" (got \"-x\")"},
         }) {
        // ADD_FAILURE, unlike FAIL, does not return, so one accepted line is reported and the
        // remaining cases still run.
        try {
            ScenarioCommand::parse(c.line, 7);
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const ScenarioError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
            // The error also carries the line number as a value, apart from the prefix in its
            // text.
            EXPECT_EQ(error.line(), 7);
        }
    }
}

}  // namespace
