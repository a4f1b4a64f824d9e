/*
 * Shared fixture for the status bar tests. Each test gets default settings, a simulated system
 * installed in place of the previous one, recording class-level operations and queries on the
 * device tab and main window classes, and a recording terminator. start() builds the controller on
 * a connection with no session bus, and post() sends notifications through the default center.
 * read() opens the current menu and returns its lines, which followed_by_common() completes with
 * the trailing items.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <memory>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "core/system_tools/tw_system_tools.h"
#include "gui/device_controller.h"
#include "gui/menu/application_responder.h"
#include "gui/status/action_target.h"
#include "gui/status/status_bar_controller.h"
#include "gui/status/status_item.h"
#include "gui/status/status_menu.h"
#include "platform/notifications/notification_center.h"
#include "platform/simulated/system/simulated_system.h"
#include "tests/gui/status/status_menu_driver.h"

namespace status_test {

// A status bar controller over a simulated system and settings at their
// defaults, with a device tab and a main window that answer the menu's
// operations and record them, and an application whose quitting is recorded.
class StatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_settings();
        // install returns the system it replaces, which is kept so TearDown can put it back.
        previous_system_ = platform::SimulatedSystem::install(system_);
        answer_operations(true);
        ApplicationResponder::shared().set_terminator([this] { calls.push_back("terminate"); });
    }
    void TearDown() override {
        // The controller goes first, before the operations and the system it uses are taken away.
        controller.reset();
        answer_operations(false);
        ApplicationResponder::shared().set_terminator(nullptr);
        platform::SimulatedSystem::install(previous_system_);
        reset_settings();
    }

    static void reset_settings() {
        // Writes an empty value for every default key, both before and after each test, so one
        // test's settings do not carry into the next.
        for (const auto& entry : Configuration::DEFAULTS)
            Configuration::_set(std::string(entry.key), platform::Value());
    }

    // Adds (or takes away) the device tab's and the main window's class-level operations.
    void answer_operations(bool on) {
        // Each recorded operation appends its own name to calls when run, so tests can compare the
        // order of chosen items.
        auto record = [this](const char* name) -> ActionTarget::Operation {
            return [this, name](QAction*) { calls.push_back(name); };
        };
        auto& device = ActionTarget::class_named("DeviceController");
        for (const char* operation : {"turn_on", "turn_off", "unlink"})
            device->set_operation(operation, on ? record(operation) : nullptr);
        ActionTarget::class_named("MainWindowController")
            ->set_operation("show_current_window", on ? record("show_current_window") : nullptr);
        // Queries read the fixture's fields each time they run, so a test changes signal or
        // timeout before posting an indicator update.
        device->set_query("device_name",
                          on ? ActionTarget::Query([this] { return platform::Value(device_name); }) : nullptr);
        device->set_query("device_signal",
                          on ? ActionTarget::Query([this] { return platform::Value(signal); }) : nullptr);
        device->set_query("device_timeout",
                          on ? ActionTarget::Query([this] { return platform::Value(timeout); }) : nullptr);
    }

    void start() {
        // The connection name has no bus behind it, so the item makes no tray icon.
        controller = std::make_unique<StatusBarController>(QDBusConnection(QStringLiteral("no-session-bus")));
    }
    static void post(const std::string& name) { platform::NotificationCenter::default_center().post(name); }
    StatusMenu* menu() const { return controller->item().menu(); }
    platform::Symbol state() const { return controller->machine().current_state()->symbol(); }
    Lines read() const { return open_and_read(menu()); }

    std::shared_ptr<platform::SimulatedSystem> system_ = std::make_shared<platform::SimulatedSystem>();
    std::shared_ptr<platform::SimulatedSystem> previous_system_;
    std::unique_ptr<StatusBarController> controller;
    std::vector<std::string> calls;
    std::string device_name = "Ann's phone";
    int signal = 30;
    int timeout = 4;
};

// What every menu ends with, the login item not registered.
inline Lines common_items(bool launch_at_login = false) {
    // In the lines read back, "---" is a separator, and bracketed tags mark a disabled, checked or
    // shortcut item.
    return {"---",
            launch_at_login ? "Launch at login [checked]" : "Launch at login",
            "---",
            "Check for updates...",
            "Ideas & Support",
            "---",
            "Quit [key q]"};
}

inline Lines followed_by_common(Lines lines, bool launch_at_login = false) {
    for (auto& line : common_items(launch_at_login)) lines.push_back(line);
    return lines;
}

}  // namespace status_test
