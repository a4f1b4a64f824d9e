#pragma once

#include "platform/runtime/facility.h"
#include "platform/system/status.h"

namespace platform {

// The power switch of the computer's Bluetooth controller.
class BluetoothControllerPower : public Facility<BluetoothControllerPower> {
public:
    static constexpr const char* kFacilityName = "Bluetooth controller power";

    virtual ~BluetoothControllerPower() = default;

    virtual Status set_powered(bool on) = 0;
};

}  // namespace platform
