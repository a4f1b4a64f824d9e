#pragma once

#include <memory>

#include "platform/runtime/facility.h"

namespace platform {

// The power switch of the computer's Bluetooth controller.
class BluetoothControllerPower : public Facility<BluetoothControllerPower> {
public:
    static constexpr const char* kFacilityName = "Bluetooth controller power";

    virtual ~BluetoothControllerPower() = default;

    // 1 switches the controller on, 0 off. Answers 0 on success.
    virtual int set_controller_power_state(int state) = 0;
};

}  // namespace platform
