#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/system_tools/tw_system_tools.h"
#include "platform/notifications/notification_center.h"
#include "platform/simulated/system/simulated_system.h"
#include "tests/core/recording_script_runner.h"
#include "tests/support/test_support.h"

// Runs the system tools against a fresh simulated system on virtual time, and
// collects the screen notifications the system posts. The tools' process-wide
// state (last keychain error, assertion held) is left empty afterwards.
class SystemToolsTest : public testing_support::VirtualTimeTest {
protected:
    static constexpr const char* kLocked = "com.apple.screenIsLocked";
    static constexpr const char* kUnlocked = "com.apple.screenIsUnlocked";

    SystemToolsTest() : previous_(platform::SimulatedSystem::install(system_)) {
        platform::ScriptRunner::install(runner_);
        for (const char* name : {kLocked, kUnlocked}) {
            observations_.push_back(platform::DistributedNotificationCenter::default_center().observe(
                name, [this](const platform::Notification& n) { posted.push_back(n.name); }));
        }
    }

    ~SystemToolsTest() override {
        TWSystemTools::allowSystemSleep();
        system_->keychain().clear_failures();
        TWSystemTools::passwordFromKeychain();
        platform::SimulatedSystem::install(previous_);
    }

    platform::SimulatedSystem& system() { return *system_; }
    // Every line the tools handed to the script runner, in order.
    const std::vector<RecordingScriptRunner::Run>& script_runs() const { return runner_->runs(); }
    // Makes the runner fail every line, as one that cannot start.
    void break_script_runner() { runner_->set_failing(true); }

    std::vector<std::string> posted;

private:
    std::shared_ptr<platform::SimulatedSystem> system_ = std::make_shared<platform::SimulatedSystem>();
    std::shared_ptr<platform::SimulatedSystem> previous_;
    std::shared_ptr<RecordingScriptRunner> runner_ =
        std::make_shared<RecordingScriptRunner>(platform::ScriptRunner::shared_pointer());
    std::vector<platform::Observation> observations_;
};
