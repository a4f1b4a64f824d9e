#include "gui/app_delegate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QMenu>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/configuration.h"
#include "gui/launch_arguments.h"
#include "gui/menu/application_responder.h"
#include "lib/fsm_drawer.h"
#include "lib/state_machine/base.h"
#include "platform/backends/install_backends.h"

// Reaches the diagram writer's folder and command runner, so that a start-up
// with "fsm" draws into a private folder and runs no outside tool.
struct FSMDrawerTestAccess {
    static std::string& directory() { return FSMDrawer::directory(); }
    static FSMDrawer::CommandRunner& runner() { return FSMDrawer::command_runner(); }
};

namespace {

namespace fs = std::filesystem;

class AppDelegateTest : public ::testing::Test {
protected:
    AppDelegateTest() : backends(platform::install_backends(platform::BackendKind::simulated)) {
        StateMachine::Base::set_log_hook([](const StateMachine::Base&, const std::string&) {});
        char pattern[] = "/tmp/tarnwick-start-XXXXXX";
        folder = ::mkdtemp(pattern);
        product_folder = FSMDrawerTestAccess::directory();
        product_runner = FSMDrawerTestAccess::runner();
        FSMDrawerTestAccess::directory() = folder.string();
        FSMDrawerTestAccess::runner() = [this](const std::string& command) {
            commands.push_back(command);
            return std::string();
        };
    }
    ~AppDelegateTest() override {
        LaunchArguments::set_arguments(std::nullopt);
        ApplicationResponder::shared().set_main_menu(nullptr);
        FSMDrawerTestAccess::directory() = product_folder;
        FSMDrawerTestAccess::runner() = product_runner;
        fs::remove_all(folder);
        StateMachine::Base::set_log_hook(nullptr);
    }

    platform::SimulatedSystem& system() { return *backends.simulated()->system; }
    bool registered() { return !system().login_items().items().empty(); }
    std::string diagram() const {
        std::ifstream in(folder / "state.ump");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> log_lines_containing(const std::string& part) {
        std::vector<std::string> found;
        for (const std::string& line : system().system_log().lines())
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    }

    platform::InstalledBackends backends;
    fs::path folder;
    std::string product_folder;
    std::function<std::string(const std::string&)> product_runner;
    std::vector<std::string> commands;
};

struct StartCase {
    const char* name;
    platform::BuildEnvironment environment;
    std::vector<std::string> arguments;
    bool decision_diagram;  // the decision machine's diagram written, the process ended with 0
    bool started;           // menu built, login item registered on this first start
};

TEST_F(AppDelegateTest, TheStartUpRunsItsStepsByEnvironmentAndArguments) {
    using Env = platform::BuildEnvironment;
    const StartCase cases[] = {
        {"test environment returns at once", Env::test, {"/app/Tarnwick"}, false, false},
        {"test environment ignores fsm", Env::test, {"/app/Tarnwick", "fsm"}, false, false},
        {"development start", Env::development, {"/app/Tarnwick"}, false, true},
        {"development fsm", Env::development, {"/app/Tarnwick", "fsm"}, true, false},
        {"development fsm among others", Env::development, {"/app/Tarnwick", "autolaunch", "fsm"}, true, false},
        {"fsm in another case is no argument", Env::development, {"/app/Tarnwick", "FSM"}, false, true},
        {"fsm with dashes is no argument", Env::development, {"/app/Tarnwick", "--fsm"}, false, true},
        {"release ignores fsm", Env::release, {"/app/Tarnwick", "fsm"}, false, true},
        {"release start", Env::release, {"/app/Tarnwick"}, false, true},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = platform::install_backends(platform::BackendKind::simulated);
        auto& system = *fresh.simulated()->system;
        std::filesystem::remove(folder / "state.ump");
        LaunchArguments::set_arguments(c.arguments);
        std::vector<int> exits;
        AppDelegate delegate(c.environment, [&exits](int status) { exits.push_back(status); });
        delegate.applicationDidFinishLaunching();

        EXPECT_EQ(exits, c.decision_diagram ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(diagram().find("ForceUnlockFailed") != std::string::npos, c.decision_diagram);
        EXPECT_EQ(delegate.mainMenu() != nullptr, c.started);
        EXPECT_EQ(!system.login_items().items().empty(), c.started);
        EXPECT_EQ(Configuration::first_start(), !c.started);
    }
}

TEST_F(AppDelegateTest, TheDecisionDiagramIsWrittenBeforeAnythingElseExists) {
    LaunchArguments::set_arguments(std::vector<std::string>{"/app/Tarnwick", "fsm"});
    std::vector<int> exits;
    AppDelegate delegate(platform::BuildEnvironment::development, [&](int status) {
        // Nothing of the start-up exists yet when the process ends.
        EXPECT_EQ(ApplicationResponder::shared().main_menu(), nullptr);
        EXPECT_FALSE(registered());
        exits.push_back(status);
    });
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_NE(diagram().find("class LockUnlockDecisionMaker"), std::string::npos);
    EXPECT_NE(diagram().find("DelayedForceLocking"), std::string::npos);
    EXPECT_FALSE(commands.empty());
}

TEST_F(AppDelegateTest, TheMainMenuBecomesTheApplicationsMainMenu) {
    LaunchArguments::set_arguments(std::vector<std::string>{"/app/Tarnwick"});
    AppDelegate delegate(platform::BuildEnvironment::development, [](int) { FAIL() << "the process ended"; });
    delegate.applicationDidFinishLaunching();
    ASSERT_NE(delegate.mainMenu(), nullptr);
    EXPECT_EQ(ApplicationResponder::shared().main_menu(), delegate.mainMenu());
    EXPECT_EQ(delegate.mainMenu()->actions().front()->text(), QString("Tarnwick"));
    EXPECT_EQ(delegate.mainMenu()->windows_menu()->title(), QString("Window"));
    EXPECT_EQ(delegate.mainMenu()->help_menu()->title(), QString("Help"));
}

TEST_F(AppDelegateTest, TheLoginItemIsRegisteredOnTheFirstStartOnly) {
    for (int start = 0; start < 3; ++start) {
        AppDelegate delegate(platform::BuildEnvironment::development, [](int) {});
        delegate.applicationDidFinishLaunching();
    }
    EXPECT_EQ(system().login_items().items().size(), 1u);
    EXPECT_EQ(log_lines_containing("Successfully added Helper Login App").size(), 1u);
    EXPECT_FALSE(Configuration::first_start());
}

TEST_F(AppDelegateTest, AFailedFirstRegistrationIsNotTriedAgain) {
    system().login_items().set_refuses_registration(true);
    for (int start = 0; start < 2; ++start) {
        AppDelegate delegate(platform::BuildEnvironment::development, [](int) {});
        delegate.applicationDidFinishLaunching();
        EXPECT_FALSE(Configuration::first_start());
    }
    EXPECT_FALSE(registered());
    EXPECT_EQ(log_lines_containing("Couldn't add Helper Login App").size(), 1u);
}

TEST_F(AppDelegateTest, AutolaunchedOnlyForTheExactArgument) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"/app/Tarnwick", "autolaunch"}, true},
        {{"/app/Tarnwick", "fsm", "autolaunch"}, true},
        {{"/app/Tarnwick"}, false},
        {{"/app/Tarnwick", "Autolaunch"}, false},
        {{"/app/Tarnwick", "--autolaunch"}, false},
        {{"/app/Tarnwick", "autolaunch=1"}, false},
        {{"/app/Tarnwick", "autolaunched"}, false},
    };
    AppDelegate delegate(platform::BuildEnvironment::development, [](int) {});
    for (const auto& [arguments, expected] : cases) {
        LaunchArguments::set_arguments(arguments);
        EXPECT_EQ(delegate.autolaunched(), expected) << arguments.back();
    }
}

}  // namespace
