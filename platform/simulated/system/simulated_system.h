#pragma once

#include <memory>

#include "platform/simulated/system/simulated_bluetooth_controller_power.h"
#include "platform/simulated/system/simulated_identity_authority.h"
#include "platform/simulated/system/simulated_keychain.h"
#include "platform/simulated/system/simulated_login_items.h"
#include "platform/simulated/system/simulated_power_assertions.h"
#include "platform/simulated/system/simulated_process_activity.h"
#include "platform/simulated/system/simulated_screen.h"
#include "platform/simulated/system/simulated_screen_controls.h"
#include "platform/simulated/system/simulated_script_interpreter.h"
#include "platform/simulated/system/simulated_system_log.h"
#include "platform/simulated/system/simulated_user_account.h"

namespace platform {

// A whole simulated operating system, deterministic and on the platform
// clock: one user (the process's effective user, without a login password
// until one is set), a screen with its lock action, its display and its
// state, a script runner that types on it, a keychain, login items, the power
// switch of the installed simulated radio, power assertions, process
// activities and a system log. install() makes it the backend of every system
// facility at once.
class SimulatedSystem {
public:
    static constexpr const char* kUserName = "user";

    SimulatedSystem();
    SimulatedSystem(const SimulatedSystem&) = delete;
    SimulatedSystem& operator=(const SimulatedSystem&) = delete;

    // Makes `system` the backend of every facility (none clears them all) and
    // answers the simulated system installed before.
    static std::shared_ptr<SimulatedSystem> install(std::shared_ptr<SimulatedSystem> system);
    static std::shared_ptr<SimulatedSystem> installed();

    SimulatedUserAccount& user() { return *user_; }
    SimulatedScreen& screen() { return *screen_; }
    SimulatedScriptInterpreter& script_interpreter() { return *interpreter_; }
    SimulatedIdentityAuthority& identity_authority() { return *identity_authority_; }
    SimulatedScreenControls& screen_controls() { return *screen_controls_; }
    SimulatedKeychain& keychain() { return *keychain_; }
    SimulatedLoginItems& login_items() { return *login_items_; }
    SimulatedBluetoothControllerPower& bluetooth_power() { return *bluetooth_power_; }
    SimulatedPowerAssertions& power_assertions() { return *power_assertions_; }
    SimulatedProcessActivity& process_activity() { return *process_activity_; }
    SimulatedSystemLog& system_log() { return *system_log_; }

    std::shared_ptr<SimulatedScreen> screen_pointer() const { return screen_; }
    std::shared_ptr<SimulatedBluetoothControllerPower> bluetooth_power_pointer() const { return bluetooth_power_; }

private:
    static void install_facilities(SimulatedSystem* system);

    std::shared_ptr<SimulatedUserAccount> user_;
    std::shared_ptr<SimulatedScreen> screen_;
    std::shared_ptr<SimulatedScriptInterpreter> interpreter_;
    std::shared_ptr<SimulatedIdentityAuthority> identity_authority_;
    std::shared_ptr<SimulatedScreenControls> screen_controls_;
    std::shared_ptr<SimulatedKeychain> keychain_;
    std::shared_ptr<SimulatedLoginItems> login_items_;
    std::shared_ptr<SimulatedBluetoothControllerPower> bluetooth_power_;
    std::shared_ptr<SimulatedPowerAssertions> power_assertions_;
    std::shared_ptr<SimulatedProcessActivity> process_activity_;
    std::shared_ptr<SimulatedSystemLog> system_log_;
};

}  // namespace platform
