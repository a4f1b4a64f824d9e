#pragma once

// Adds the class-level operations and queries that the status menu names to
// their class targets (ActionTarget::class_named): the device tab's
// "turn_on", "turn_off", "unlink", "device_name", "device_signal" and
// "device_timeout", and the main window's "show_current_window". Each runs on
// whichever device tab or main window is current, and does nothing (or
// answers none) while there is none. Installing again changes nothing.
class ClassTargets {
public:
    ClassTargets() = delete;

    static void install();
};
