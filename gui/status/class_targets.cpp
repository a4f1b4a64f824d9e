/*
 * Registers lambdas on the shared class targets that forward to static DeviceController and
 * MainWindowController functions, ignoring the sending menu item. Queries wrap each answer in a
 * platform::Value. set_operation and set_query overwrite entries of the same name.
 */
#include "gui/status/class_targets.h"

#include "gui/device_controller.h"
#include "gui/main_window_controller.h"
#include "gui/status/action_target.h"

void ClassTargets::install() {
    const auto& device = ActionTarget::class_named("DeviceController");
    device->set_operation("turn_on", [](QAction*) { DeviceController::turn_on(); });
    device->set_operation("turn_off", [](QAction*) { DeviceController::turn_off(); });
    device->set_operation("unlink", [](QAction*) { DeviceController::unlink(); });
    device->set_query("device_name", [] { return platform::Value(DeviceController::device_name()); });
    device->set_query("device_signal", [] { return platform::Value(DeviceController::device_signal()); });
    device->set_query("device_timeout", [] { return platform::Value(DeviceController::device_timeout()); });
    ActionTarget::class_named("MainWindowController")->set_operation("show_current_window", [](QAction*) {
        MainWindowController::show_current_window();
    });
}
