/*
 * Tests FSMDrawer, which writes a state machine as Umple text to state.ump in a folder and then
 * runs three commands to make a graph file, make a PDF and open it. A small access struct reaches
 * the drawer's static folder and command runner and its run_command. The fixture points the folder
 * at a fresh mkdtemp directory and swaps in a runner that records commands, then restores both.
 * The tests cover the exact text for each kind of transition, camelized names, overwriting, and
 * the refusal of planted links, hard links, pipes and other users' files in the shared folder.
 */
#include "lib/fsm_drawer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/described_callable.h"
#include "lib/state_machine/base.h"
#include "lib/state_machine/transition_definition_dsl.h"
#include "tests/support/test_support.h"

using namespace platform::literals;
using platform::OptionMap;
using platform::Value;
using StateMachine::Base;
using Definition = StateMachine::State::TransitionDefinitionDSL;
namespace fs = std::filesystem;

// directory and runner return references, so assigning through them changes what every later draw
// uses until the fixture restores them.
struct FSMDrawerTestAccess {
    static std::string& directory() { return FSMDrawer::directory(); }
    static FSMDrawer::CommandRunner& runner() { return FSMDrawer::command_runner(); }
    static std::string run_command(const std::string& command) { return FSMDrawer::run_command(command); }
};

namespace {

// Reads the whole file as bytes; a missing file gives an empty string.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Draws into a private folder and records the commands instead of running them.
class DiagramWriter : public testing_support::VirtualTimeTest {
protected:
    DiagramWriter() {
        Base::set_log_hook([](const Base&, const std::string&) {});
        // mkdtemp replaces the six X's in the buffer itself and creates the folder readable only
        // by its owner.
        char pattern[] = "/tmp/tarnwick-drawer-XXXXXX";
        folder = ::mkdtemp(pattern);
        // The drawer's own folder and runner are saved for the destructor; one test also checks
        // the saved folder and one runs the saved runner.
        product_folder = FSMDrawerTestAccess::directory();
        FSMDrawerTestAccess::directory() = folder.string();
        product_runner = FSMDrawerTestAccess::runner();
        // Records each command and answers a known text, so the result of draw can be checked
        // without any tool installed.
        FSMDrawerTestAccess::runner() = [this](const std::string& command) {
            commands.push_back(command);
            return "output of " + command;
        };
    }
    // Restores the drawer before removing the folder, so no later draw points into a deleted
    // directory.
    ~DiagramWriter() override {
        FSMDrawerTestAccess::directory() = product_folder;
        FSMDrawerTestAccess::runner() = product_runner;
        fs::remove_all(folder);
        Base::set_log_hook(nullptr);
    }

    std::string ump() const { return read_file(folder / "state.ump"); }

    fs::path folder;
    std::string product_folder;
    std::function<std::string(const std::string&)> product_runner;
    std::vector<std::string> commands;
};

}  // namespace

TEST_F(DiagramWriter, TheWorkedExample) {
    Base machine(OptionMap{{"start_state"_sym, "idle"_sym}});
    machine.when("idle"_sym, [](Definition& d) { d.transition_to("busy"_sym, {{"on"_sym, "go"_sym}}); });
    // The drawer's default folder, which the fixture only redirected.
    EXPECT_EQ(product_folder, "/tmp");
    std::string result = FSMDrawer::draw(machine);
    // States are camelized, idle becoming Idle, and each state block has a blank line before its
    // closing brace.
    EXPECT_EQ(ump(),
              "class LockUnlockDecisionMaker {\n"
              "  LockUnlockDecisionMaker {\n"
              "    Idle {\n"
              "      go -> Busy;\n"
              "\n"
              "    }\n"
              "\n"
              "    Busy {\n"
              "\n"
              "    }\n"
              "\n"
              "  }\n"
              "\n"
              "}\n");
    const std::string f = folder.string();
    // Each command names full paths in the folder: Umple turns the text into the graph file, dot
    // turns that into the PDF, and xdg-open opens the PDF.
    ASSERT_EQ(commands, (std::vector<std::string>{
                            "~/bin/umple --generate GvStateDiagram " + f + "/state.ump --path " + f + "/state.gv",
                            "dot -Tpdf " + f + "/state.gv -o " + f + "/state.pdf",
                            "xdg-open " + f + "/state.pdf",
                        }));
    // draw answers with what the last command printed.
    EXPECT_EQ(result, "output of " + commands.back());
}

TEST_F(DiagramWriter, EveryKindOfLine) {
    Base machine(OptionMap{{"start_state"_sym, "unlocked"_sym}});
    auto lock_on_signal = procd("is_lock_on_signal", [] { return true; });
    auto lock_screen = procd("LockScreen", [] {});
    machine.when("unlocked"_sym, [&](Definition& d) {
        d.transition_to("prelocked"_sym, {{"on"_sym, "low_signal"_sym}, {"if"_sym, lock_on_signal}});
        d.transition_to("unlocked"_sym, {{"on"_sym, "low_signal"_sym}, {"unless"_sym, lock_on_signal}});
        d.transition_to("unlocked"_sym, {{"on"_sym, "high_signal"_sym}, {"internal"_sym, true}});
        d.transition_to("locked"_sym, {{"on_drb_notification"_sym, "com.apple.screenIsLocked"}});
    });
    machine.when("prelocked"_sym, [&](Definition& d) {
        d.transition_to("locking"_sym, {{"after"_sym, 2}, {"action"_sym, lock_screen}});
        d.transition_to("unlocked"_sym, {{"on"_sym, "high_signal"_sym},
                                         {"if"_sym, false},
                                         {"unless"_sym, lock_on_signal},
                                         {"action"_sym, procd("Nothing", [] {})}});
    });
    machine.when("locking"_sym, [&](Definition& d) {
        d.transition_to("force_unlock_failed"_sym, {{"after"_sym, 10}, {"if"_sym, lock_on_signal}});
        d.transition_to("locked"_sym,
                        {{"on_notification"_sym, "Did.Lock"}, {"if"_sym, lock_on_signal}, {"action"_sym, lock_screen}});
        d.transition_to("unlocked"_sym, {{"after"_sym, 2.5}, {"if"_sym, lock_on_signal}, {"action"_sym, lock_screen}});
    });
    machine.when("locked"_sym, [&](Definition& d) {
        d.transition_to("unlocked"_sym, {{"on"_sym, "high_signal"_sym}, {"action"_sym, lock_screen}});
        d.transition_to("locked"_sym, {{"after"_sym, 1}});
    });
    // The expected text shows the rules: of the two low_signal transitions only the first, with
    // its if guard, is written; unless guards and an if of false print no guard; local
    // notification names keep their dots while distributed ones turn them into underscores; timed
    // lines keep 2 and 2.5 as given; within a state, lines follow the order in which each trigger
    // type first appears, then the order of definition.
    FSMDrawer::draw(machine);
    // States come in the order of their first mention: locked before locking.
    EXPECT_EQ(ump(),
              "class LockUnlockDecisionMaker {\n"
              "  LockUnlockDecisionMaker {\n"
              "    Unlocked {\n"
              "      low_signal[is_lock_on_signal] -> Prelocked;\n"
              "      high_signal -> Unlocked;\n"
              "      com_apple_screenIsLocked -> Locked;\n"
              "\n    }\n\n"
              "    Prelocked {\n"
              "      after(2) -> /{LockScreen} Locking;\n"
              "      high_signal -> /{Nothing} Unlocked;\n"
              "\n    }\n\n"
              "    Locked {\n"
              "      high_signal -> /{LockScreen} Unlocked;\n"
              "      after(1) -> Locked;\n"
              "\n    }\n\n"
              "    Locking {\n"
              "      after(10)[is_lock_on_signal] -> ForceUnlockFailed;\n"
              "      after(2.5)[is_lock_on_signal] -> /{LockScreen} Unlocked;\n"
              "      Did.Lock[is_lock_on_signal] -> /{LockScreen} Locked;\n"
              "\n    }\n\n"
              "    ForceUnlockFailed {\n"
              "\n    }\n\n"
              "  }\n"
              "\n"
              "}\n");
}

// die leads to terminated_0, written as Terminated0: the underscore goes and the 0 has no capital.
TEST_F(DiagramWriter, NamesAreCamelized) {
    Base machine(OptionMap{{"start_state"_sym, "not_paired"_sym}});
    machine.when("not_paired"_sym, [](Definition& d) { d.die({{"on"_sym, "failed"_sym}}); });
    FSMDrawer::draw(machine);
    std::string text = ump();
    // The terminating state's header is its whole display name camelized, so terminated_0 inside
    // the sentence becomes terminated0 while the spaces stay.
    EXPECT_NE(text.find("    NotPaired {\n      failed -> Terminated0;\n"), std::string::npos) << text;
    // A terminating state is written under its display name.
    EXPECT_NE(text.find("    Terminated (internal state) State machine terminated0 after failed. {\n"),
              std::string::npos)
        << text;
}

// Traced cases: each underscore-joined part gets a capital first letter; an all-capital part such
// as ON is lowered after its first letter while mixed case such as unLocked keeps its capitals; a
// slash becomes ::; a leading underscore is dropped; empty stays empty.
TEST(Camelize, Examples) {
    const std::pair<const char*, const char*> cases[] = {
        {"unlocked", "Unlocked"},
        {"force_unlock_failed", "ForceUnlockFailed"},
        {"not_paired", "NotPaired"},
        {"lock_ON", "LockOn"},
        {"unLocked_x", "UnLockedX"},
        {"state_2nd_try", "State2ndTry"},
        {"active_model/errors", "ActiveModel::Errors"},
        {"_private", "Private"},
        {"Already", "Already"},
        {"", ""},
    };
    for (const auto& [term, expected] : cases) EXPECT_EQ(FSMDrawer::camelize(term), expected) << term;
    // Passing false leaves the first letter lower case.
    EXPECT_EQ(FSMDrawer::camelize("force_unlock_failed", false), "forceUnlockFailed");
}

TEST_F(DiagramWriter, AnExistingFileOfOursIsOverwritten) {
    // A longer file left from before must be truncated, not kept or appended to.
    std::ofstream(folder / "state.ump") << std::string(5000, 'x');
    Base machine(OptionMap{{"start_state"_sym, "idle"_sym}});
    FSMDrawer::draw(machine);
    EXPECT_EQ(ump(), "class LockUnlockDecisionMaker {\n  LockUnlockDecisionMaker {\n    Idle {\n\n    }\n\n  }\n\n}\n");
    EXPECT_EQ(commands.size(), 3u);
}

// The folder is shared: links planted by someone else are never followed.
TEST_F(DiagramWriter, PlantedLinksAndForeignFilesAreRefused) {
    Base machine(OptionMap{{"start_state"_sym, "idle"_sym}});
    const fs::path victim = folder / "victim";
    // ump_written says whether state.ump must already have been written when the refusal comes.
    struct Case {
        const char* what;
        std::function<void()> plant;
        bool ump_written;
    };
    // A planted state.ump stops draw before it writes anything; a planted graph file or document
    // is refused after the text is written but before any command runs.
    const Case cases[] = {
        {"symbolic link as the text file", [&] { fs::create_symlink(victim, folder / "state.ump"); }, false},
        {"hard link as the text file", [&] { fs::create_hard_link(victim, folder / "state.ump"); }, false},
        {"symbolic link as the graph file", [&] { fs::create_symlink(victim, folder / "state.gv"); }, true},
        {"symbolic link as the document", [&] { fs::create_symlink(victim, folder / "state.pdf"); }, true},
        {"dangling link as the text file", [&] { fs::create_symlink(folder / "nowhere", folder / "state.ump"); },
         false},
        {"hard link as the document", [&] { fs::create_hard_link(victim, folder / "state.pdf"); }, true},
        {"named pipe as the graph file", [&] { ASSERT_EQ(::mkfifo((folder / "state.gv").c_str(), 0644), 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a clean folder, and then the victim is written afresh.
        for (const char* name : {"state.ump", "state.gv", "state.pdf", "victim", "nowhere"}) fs::remove(folder / name);
        std::ofstream(victim) << "precious";
        c.plant();
        commands.clear();
        ::testing::internal::CaptureStderr();
        // Every refusal returns an empty string, prints a message starting with FSMDrawer: to
        // stderr and runs no command.
        EXPECT_EQ(FSMDrawer::draw(machine), "");
        std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("FSMDrawer: "), std::string::npos);
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(read_file(victim), "precious");
        // A dangling link's target was never created by writing through the link.
        EXPECT_FALSE(fs::exists(folder / "nowhere"));
        if (c.ump_written) {
            EXPECT_EQ(ump().substr(0, 6), "class ");
        }
    }
    if (::geteuid() == 0) {
        // Only root can hand a file to another user.
        for (const char* name : {"state.ump", "state.gv", "state.pdf"}) fs::remove(folder / name);
        std::ofstream(folder / "state.ump") << "theirs";
        // Hands state.ump to another user id, which the drawer must refuse as not its own.
        ASSERT_EQ(::chown((folder / "state.ump").c_str(), 65534, 65534), 0);
        commands.clear();
        ::testing::internal::CaptureStderr();
        FSMDrawer::draw(machine);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("is not a plain file of this user"), std::string::npos);
        // The other user's file is left exactly as it was.
        EXPECT_EQ(ump(), "theirs");
        EXPECT_TRUE(commands.empty());
    }
}

// Someone else can only add names to a sticky folder, never replace ours: a
// link planted while the tools run must find every name taken, and the tools,
// which follow links when they write, must write into our own files.
TEST_F(DiagramWriter, NoLinkCanBePlantedWhileTheToolsRun) {
    const fs::path victim = folder / "victim";
    std::ofstream(victim) << "precious";
    std::vector<std::string> planted;
    // On each command, tries to plant a symlink at every output name and then writes the output
    // the real tool would make, through any link, since ofstream follows links.
    FSMDrawerTestAccess::runner() = [&](const std::string& command) {
        for (const char* name : {"state.ump", "state.gv", "state.pdf"}) {
            if (::symlink(victim.c_str(), (folder / name).c_str()) == 0) planted.push_back(name);
        }
        std::string output_file;
        // rfind with position 0 only matches at the start, so this tests for a prefix.
        if (command.rfind("~/bin/umple ", 0) == 0) output_file = "state.gv";
        if (command.rfind("dot ", 0) == 0) output_file = "state.pdf";
        if (!output_file.empty()) {
            std::ofstream(folder / output_file, std::ios::trunc) << "made by " << command.substr(0, 3);
        }
        commands.push_back(command);
        return std::string();
    };
    Base machine(OptionMap{{"start_state"_sym, "idle"_sym}});
    FSMDrawer::draw(machine);
    EXPECT_EQ(commands.size(), 3u);
    // Every symlink call failed because all three names already existed before the first command
    // ran.
    EXPECT_EQ(planted, std::vector<std::string>{});
    EXPECT_EQ(read_file(victim), "precious");
    // The file holds "made by " plus the first three characters of the Umple command.
    EXPECT_EQ(read_file(folder / "state.gv"), "made by ~/b");
    EXPECT_EQ(read_file(folder / "state.pdf"), "made by dot");
    for (const char* name : {"state.ump", "state.gv", "state.pdf"}) {
        EXPECT_FALSE(fs::is_symlink(folder / name)) << name;
    }
}

// What an earlier run or a failed tool left is not shown as this diagram.
TEST_F(DiagramWriter, OldToolOutputsAreEmptiedBeforeTheToolsRun) {
    std::ofstream(folder / "state.gv") << "old graph";
    std::ofstream(folder / "state.pdf") << "old document";
    std::vector<std::uintmax_t> sizes_at_first_command;
    FSMDrawerTestAccess::runner() = [&](const std::string& command) {
        // Sizes are taken only when the first command runs.
        if (commands.empty()) {
            sizes_at_first_command = {fs::file_size(folder / "state.gv"), fs::file_size(folder / "state.pdf")};
        }
        commands.push_back(command);
        return std::string();
    };
    Base machine(OptionMap{{"start_state"_sym, "idle"_sym}});
    FSMDrawer::draw(machine);
    // Both stale outputs were truncated to zero bytes before any tool ran.
    EXPECT_EQ(sizes_at_first_command, (std::vector<std::uintmax_t>{0, 0}));
}

TEST_F(DiagramWriter, TheRealCommandsRunToTheirEndEvenWithToolsMissing) {
    // Runs the drawer's real runner, so the tool commands may fail or be missing.
    FSMDrawerTestAccess::runner() = product_runner;
    Base machine(OptionMap{{"start_state"_sym, "idle"_sym}});
    ::testing::internal::CaptureStderr();
    FSMDrawer::draw(machine);
    ::testing::internal::GetCapturedStderr();
    // state.ump is written whatever happens to the tools.
    EXPECT_TRUE(fs::exists(folder / "state.ump"));
    // Claimed before the tools ran, and left empty as no tool could fill it.
    EXPECT_EQ(fs::file_size(folder / "state.pdf"), 0u);

    ::testing::internal::CaptureStderr();
    // Only standard output is returned; the shell's stderr goes to the process's own stderr, and
    // exit status 3 does not change the result.
    EXPECT_EQ(FSMDrawerTestAccess::run_command("echo out; echo err >&2; exit 3"), "out\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "err\n");
    // A program that cannot be found gives empty output, not an error.
    EXPECT_EQ(FSMDrawerTestAccess::run_command("no-such-tool-anywhere 2>/dev/null"), "");
    // A program left running in the background does not hold the writer up.
    EXPECT_EQ(FSMDrawerTestAccess::run_command("sleep 1 & echo started"), "started\n");
}
