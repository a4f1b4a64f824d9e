/*
 * Checks that installing the class-level targets twice leaves the device tab's and main window's
 * operations in place. With no device tab present, each query answers an empty value and each
 * operation reports success without posting the working notification.
 */
#include "gui/status/class_targets.h"

#include <gtest/gtest.h>

#include "gui/device_controller.h"
#include "gui/status/action_target.h"
#include "platform/notifications/notification_center.h"

namespace {

// With no device tab and no main window yet, the operations are there (so
// the items show enabled) and do nothing; the queries answer none.
TEST(ClassTargetsTest, TheMenusOperationsReachTheDeviceTabAndMainWindowClasses) {
    ASSERT_EQ(DeviceController::current(), nullptr);
    ClassTargets::install();
    // The second install is expected to do no harm; every check below runs after it.
    ClassTargets::install();
    const auto& device = ActionTarget::class_named("DeviceController");
    const auto& window = ActionTarget::class_named("MainWindowController");
    for (const char* action : {"turn_on", "turn_off", "unlink"}) EXPECT_TRUE(device->responds_to(action)) << action;
    EXPECT_TRUE(window->responds_to("show_current_window"));
    EXPECT_FALSE(device->responds_to("show_current_window"));

    for (const char* query : {"device_name", "device_signal", "device_timeout"}) {
        auto answer = device->answer(query);
        ASSERT_TRUE(answer.has_value()) << query;
        EXPECT_TRUE(answer->is_none()) << query;
    }
    // Counts any start-of-work notification, to show that the operations ran without reaching a
    // device tab.
    std::size_t posted = 0;
    auto observation = platform::NotificationCenter::default_center().observe(
        DeviceController::DidStartWorkingNotification, [&](const platform::Notification&) { ++posted; });
    for (const char* action : {"turn_on", "turn_off", "unlink"}) EXPECT_TRUE(device->perform(action, nullptr));
    EXPECT_EQ(posted, 0u);
}

}  // namespace
