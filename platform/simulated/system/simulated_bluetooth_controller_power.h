#pragma once

#include <functional>

#include "platform/system/bluetooth_controller_power.h"
#include "platform/system/listener_list.h"

namespace platform {

// The simulated Bluetooth controller's power. Listeners hear every change,
// whoever made it (a program through the platform call, or the user); this
// is how a simulated central learns that the radio went on or off.
class SimulatedBluetoothControllerPower : public BluetoothControllerPower {
public:
    // The failure answered when the computer has no controller.
    static constexpr const char* kNoController = "There is no Bluetooth controller.";

    Status set_powered(bool on) override;

    bool powered() const { return powered_; }
    // The user's own switch; ignored without a controller.
    void switch_by_user(bool powered);
    // Without a controller the power cannot be switched (and stays off).
    void set_controller_present(bool present);
    bool controller_present() const { return present_; }

    [[nodiscard]] ListenerSubscription on_change(std::function<void(bool powered)> listener) {
        return listeners_.add(std::move(listener));
    }

private:
    void change_power(bool powered);

    bool present_ = true;
    bool powered_ = true;
    ListenerList<bool> listeners_;
};

}  // namespace platform
