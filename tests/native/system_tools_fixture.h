#pragma once

#include <memory>
#include <string>
#include <vector>

#include "native/tw_system_tools.h"
#include "platform/notifications/notification_center.h"
#include "platform/simulated/system/simulated_system.h"
#include "tests/support/test_support.h"

// Runs the system tools against a fresh simulated system on virtual time, and
// collects the screen notifications the system posts. The tools' process-wide
// state (last keychain error, assertion held) is left empty afterwards.
class SystemToolsTest : public testing_support::VirtualTimeTest {
protected:
    static constexpr const char* kLocked = "com.apple.screenIsLocked";
    static constexpr const char* kUnlocked = "com.apple.screenIsUnlocked";

    SystemToolsTest() : previous_(platform::SimulatedSystem::install(system_)) {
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

    std::vector<std::string> posted;

private:
    std::shared_ptr<platform::SimulatedSystem> system_ = std::make_shared<platform::SimulatedSystem>();
    std::shared_ptr<platform::SimulatedSystem> previous_;
    std::vector<platform::Observation> observations_;
};
