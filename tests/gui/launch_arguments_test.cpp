/*
 * Tests detection of the "autolaunch" launch argument. The whole argument must match exactly and
 * case-sensitively, anywhere after the executable path, and duplicates still count.
 * LaunchArguments::set_arguments replaces the argument list, and nullopt falls back to
 * QCoreApplication::arguments(). The fixture's destructor restores that fallback so an override
 * cannot leak between tests.
 */
#include "gui/launch_arguments.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

namespace {

// One case: its label, the argument vector, and whether autolaunch is expected.
struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool autolaunched;
};

// Prints only the label, so a failing case is named readably in gtest output.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class AutolaunchedTest : public ::testing::TestWithParam<Case> {};

TEST_P(AutolaunchedTest, OnlyTheWholeExactArgumentCounts) {
    EXPECT_EQ(LaunchArguments::autolaunched(GetParam().arguments), GetParam().autolaunched);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, AutolaunchedTest,
    ::testing::Values(Case{"the executable, then autolaunch", {"/usr/bin/tarnwick", "autolaunch"}, true},
                      Case{"after other arguments", {"/usr/bin/tarnwick", "-v", "--x=1", "autolaunch"}, true},
                      Case{"twice", {"/usr/bin/tarnwick", "autolaunch", "autolaunch"}, true},
                      Case{"the executable alone", {"/usr/bin/tarnwick"}, false},
                      Case{"no arguments at all", {}, false},
                      Case{"capital letter", {"/usr/bin/tarnwick", "Autolaunch"}, false},
                      Case{"all capitals", {"/usr/bin/tarnwick", "AUTOLAUNCH"}, false},
                      Case{"two leading dashes", {"/usr/bin/tarnwick", "--autolaunch"}, false},
                      Case{"with a value", {"/usr/bin/tarnwick", "autolaunch=1"}, false},
                      Case{"a longer word", {"/usr/bin/tarnwick", "autolaunched"}, false},
                      Case{"a space after it", {"/usr/bin/tarnwick", "autolaunch "}, false},
                      Case{"a shorter word", {"/usr/bin/tarnwick", "autolaunc"}, false}));

class LaunchArgumentsTest : public ::testing::Test {
protected:
    // Restoring nullopt after each test keeps later tests on Qt's real arguments.
    ~LaunchArgumentsTest() override { LaunchArguments::set_arguments(std::nullopt); }
};

TEST_F(LaunchArgumentsTest, TheArgumentsSetAtStartAreReadAnewAtEachCall) {
    LaunchArguments::set_arguments(std::vector<std::string>{"/usr/bin/tarnwick", "autolaunch"});
    EXPECT_TRUE(LaunchArguments::autolaunched());
    EXPECT_EQ(LaunchArguments::arguments(), (std::vector<std::string>{"/usr/bin/tarnwick", "autolaunch"}));
    // Replacing the list flips the result to false, which shows that autolaunched() reads the
    // arguments anew at each call.
    LaunchArguments::set_arguments(std::vector<std::string>{"/usr/bin/tarnwick"});
    EXPECT_FALSE(LaunchArguments::autolaunched());
}

TEST_F(LaunchArgumentsTest, WithoutArgumentsSetQtsAreUsed) {
    LaunchArguments::set_arguments(std::nullopt);
    std::vector<std::string> expected;
    for (const QString& argument : QCoreApplication::arguments()) expected.push_back(argument.toStdString());
    // The assertion makes sure the comparison below is not between two empty lists.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(LaunchArguments::arguments(), expected);
    // The no-argument form must agree with the explicit form applied to the same list.
    EXPECT_EQ(LaunchArguments::autolaunched(), LaunchArguments::autolaunched(expected));
}

}  // namespace
