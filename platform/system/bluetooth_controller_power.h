#pragma once

#include <memory>

namespace platform {

// The power switch of the computer's Bluetooth controller.
class BluetoothControllerPower {
public:
    virtual ~BluetoothControllerPower() = default;

    static BluetoothControllerPower& shared();
    static std::shared_ptr<BluetoothControllerPower> install(std::shared_ptr<BluetoothControllerPower> power);

    // 1 switches the controller on, 0 off. Answers 0 on success.
    virtual int set_controller_power_state(int state) = 0;
};

}  // namespace platform
