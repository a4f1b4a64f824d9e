#pragma once

#include <functional>
#include <memory>

#include "platform/bluetooth/bluetooth_types.h"
#include "platform/system/bluetooth_controller_power.h"
#include "platform/system/listener_list.h"

namespace platform {

class SimulatedBluetoothWorld;

// The simulated Bluetooth controller's power switch. It switches the radio of
// a simulated world, whose power is the one state both share: powered on is
// on, unsupported is no controller at all, anything else is off. So whatever
// changes the radio (this switch, the user's, or a script setting the world's
// power) is what the other sees, and centrals on that world report each change.
// Listeners hear every change made through this switch, by a program through
// the platform call or by the user.
class SimulatedBluetoothControllerPower : public BluetoothControllerPower {
public:
    // The failure answered when the computer has no controller.
    static constexpr const char* kNoController = "There is no Bluetooth controller.";

    // Switches `world`; without one, the world installed at each switch.
    explicit SimulatedBluetoothControllerPower(std::shared_ptr<SimulatedBluetoothWorld> world = nullptr);

    Status set_powered(bool on) override;

    bool powered() const;
    // The user's own switch; ignored without a controller.
    void switch_by_user(bool powered);
    // Without a controller the power cannot be switched (and is off); a
    // controller put back starts off.
    void set_controller_present(bool present);
    bool controller_present() const;

    [[nodiscard]] ListenerSubscription on_change(std::function<void(bool powered)> listener) {
        return listeners_.add(std::move(listener));
    }

private:
    SimulatedBluetoothWorld& radio() const;
    void change_power(CentralManagerState state);

    std::shared_ptr<SimulatedBluetoothWorld> world_;
    ListenerList<bool> listeners_;
};

}  // namespace platform
