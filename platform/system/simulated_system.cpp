#include "platform/system/simulated_system.h"

#include <unistd.h>

#include <mutex>

#include "platform/system/backend_slot.h"

namespace platform {
namespace {

std::mutex& installed_mutex() {
    static auto* m = new std::mutex();
    return *m;
}

std::shared_ptr<SimulatedSystem>& installed_system() {
    static auto* system = new std::shared_ptr<SimulatedSystem>();
    return *system;
}

template <class Facility, class Backend>
void install_facility(const std::shared_ptr<Backend>& backend, bool only_where_empty) {
    if (only_where_empty) {
        backend_slot<Facility>().install_if_empty(backend);
    } else {
        backend_slot<Facility>().install(backend);
    }
}

}  // namespace

SimulatedSystem::SimulatedSystem()
    : user_(std::make_shared<SimulatedUserAccount>(::geteuid(), kUserName)),
      screen_(std::make_shared<SimulatedScreen>(user_)),
      interpreter_(std::make_shared<SimulatedScriptInterpreter>(screen_)),
      identity_authority_(std::make_shared<SimulatedIdentityAuthority>()),
      bundle_loader_(std::make_shared<SimulatedBundleLoader>()),
      device_registry_(std::make_shared<SimulatedDeviceRegistry>()),
      process_runner_(std::make_shared<SimulatedProcessRunner>()),
      keychain_(std::make_shared<SimulatedKeychain>()),
      login_items_(std::make_shared<SimulatedLoginItems>()),
      bluetooth_power_(std::make_shared<SimulatedBluetoothControllerPower>()),
      power_assertions_(std::make_shared<SimulatedPowerAssertions>()),
      process_activity_(std::make_shared<SimulatedProcessActivity>()),
      system_log_(std::make_shared<SimulatedSystemLog>()) {
    identity_authority_->add_account(user_);

    auto screen = screen_;
    bundle_loader_->add_bundle(kScreenLockBundlePath, kScreenLockPrincipalClass,
                               {{kScreenLockAction, [screen](const std::any&) { screen->request_lock(); }}});
    device_registry_->add_entry(kDisplayEntryPath, [screen](const std::string& key, const Value& value) {
        if (key != kDisplayIdleProperty || !value.is_bool()) return false;
        if (value.as_bool()) {
            screen->sleep_display();
        } else {
            screen->wake_display();
        }
        return true;
    });

    auto interpreter = interpreter_;
    process_runner_->add_program(kScriptRunnerPath, [interpreter](const std::vector<std::string>& arguments,
                                                                  const std::optional<std::string>& standard_input) {
        return interpreter->run(arguments, standard_input);
    });
}

void SimulatedSystem::install_facilities(bool only_where_empty) {
    install_facility<BundleLoader>(bundle_loader_, only_where_empty);
    install_facility<DeviceRegistry>(device_registry_, only_where_empty);
    install_facility<ProcessRunner>(process_runner_, only_where_empty);
    install_facility<IdentityAuthority>(identity_authority_, only_where_empty);
    install_facility<Keychain>(keychain_, only_where_empty);
    install_facility<LoginItems>(login_items_, only_where_empty);
    install_facility<BluetoothControllerPower>(bluetooth_power_, only_where_empty);
    install_facility<PowerAssertions>(power_assertions_, only_where_empty);
    install_facility<ProcessActivity>(process_activity_, only_where_empty);
    install_facility<SystemLog>(system_log_, only_where_empty);
}

std::shared_ptr<SimulatedSystem> SimulatedSystem::install(std::shared_ptr<SimulatedSystem> system) {
    std::lock_guard<std::mutex> lock(installed_mutex());
    if (system) {
        system->install_facilities(false);
    } else {
        backend_slot<BundleLoader>().install(nullptr);
        backend_slot<DeviceRegistry>().install(nullptr);
        backend_slot<ProcessRunner>().install(nullptr);
        backend_slot<IdentityAuthority>().install(nullptr);
        backend_slot<Keychain>().install(nullptr);
        backend_slot<LoginItems>().install(nullptr);
        backend_slot<BluetoothControllerPower>().install(nullptr);
        backend_slot<PowerAssertions>().install(nullptr);
        backend_slot<ProcessActivity>().install(nullptr);
        backend_slot<SystemLog>().install(nullptr);
    }
    std::swap(installed_system(), system);
    return system;
}

std::shared_ptr<SimulatedSystem> SimulatedSystem::installed() {
    std::lock_guard<std::mutex> lock(installed_mutex());
    return installed_system();
}

void SimulatedSystem::install_default() {
    std::lock_guard<std::mutex> lock(installed_mutex());
    auto& system = installed_system();
    if (!system) system = std::make_shared<SimulatedSystem>();
    system->install_facilities(true);
}

}  // namespace platform
