/*
 * Backs the app's system actions with the platform's shared services: locking and unlocking the
 * screen, checking the user's password, keeping that password in the keychain, switching start at
 * login, Bluetooth power and system sleep. Two pieces of file-level state link the calls: the last
 * keychain error, overwritten by every keychain read, write or delete and read back through
 * keychainError, and the one sleep assertion held, which preventSystemSleep replaces and
 * allowSystemSleep releases.
 */
#include "native/tw_system_tools.h"

#include <unistd.h>

#include "native/keychain_error_policy.h"
#include "native/launchd_job_search.h"
#include "native/unlock_script.h"
#include "platform/runtime/clock.h"
#include "platform/system/bluetooth_controller_power.h"
#include "platform/system/bundle_loader.h"
#include "platform/system/device_registry.h"
#include "platform/system/identity_authority.h"
#include "platform/system/keychain.h"
#include "platform/system/login_items.h"
#include "platform/system/process_runner.h"
#include "platform/system/system_log.h"

namespace {

constexpr char kKeychainService[] = "com.velmora.Tarnwick";
constexpr char kKeychainAccount[] = "";
constexpr char kScreenLockBundle[] = "/Applications/Utilities/Keychain Access.app/Contents/Resources/Keychain.menu";
constexpr char kScreenLockAction[] = "_lockScreenMenuHit:";
constexpr char kDisplayEntry[] = "IOService:/IOResources/IODisplayWrangler";
constexpr char kDisplayIdleProperty[] = "IORequestIdle";
constexpr double kTypingDelay = 0.5;
constexpr char kSleepAssertionType[] = "PreventSystemSleep";
constexpr char kSleepAssertionName[] = "Tarnwick is On";

// Process-wide state, touched on the main thread only.
std::optional<platform::KeychainError> keychainError_;
platform::PowerAssertions::AssertionID assertionID_ = 0;

}  // namespace

void TWSystemTools::crash() {
    __builtin_trap();
}

void TWSystemTools::lock() {
    // Each step may come back empty; any gap ends the call quietly, with nothing reported to the
    // caller.
    auto bundle = platform::BundleLoader::shared().bundle_with_path(kScreenLockBundle);
    if (!bundle) return;
    auto principal_class = bundle->principal_class();
    if (!principal_class) return;
    auto instance = principal_class->alloc_init();
    if (!instance || !instance->responds_to_selector(kScreenLockAction)) return;
    instance->perform_selector_with_object(kScreenLockAction, std::any());
}

void TWSystemTools::unlockWithPassword(const std::optional<std::string>& password) {
    // The display's idle property is cleared before the script is scheduled, and the typing then
    // waits kTypingDelay (0.5 seconds) on the shared clock.
    if (auto display = platform::DeviceRegistry::shared().entry_from_path(kDisplayEntry)) {
        display->set_property(kDisplayIdleProperty, platform::Value(false));
    }
    auto& clock = platform::Clock::shared();
    // The script is built now and captured by value; it runs later from the clock, so its failures
    // are reported there and never reach the caller.
    clock.schedule_at(clock.now() + kTypingDelay, [script = UnlockScript(password)] {
        try {
            script.run(platform::ProcessRunner::shared());
        } catch (...) {
            platform::report_current_exception("TWSystemTools unlock job");
        }
    });
}

bool TWSystemTools::isPasswordValid(const std::string& password) {
    try {
        auto identity =
            platform::IdentityAuthority::shared().user_identity_with_posix_uid(::geteuid());
        return identity && identity->authenticate_with_password(password);
    } catch (...) {
        return false;
    }
}

std::optional<std::string> TWSystemTools::passwordFromKeychain() {
    std::optional<platform::KeychainError> error;
    auto password = platform::Keychain::shared().read_generic_password(kKeychainService, kKeychainAccount, error);
    // A read error passes through the keychain error policy before being kept, unlike write and
    // delete, which keep theirs unchanged.
    keychainError_ = KeychainErrorPolicy::after_read(std::move(error));
    return password;
}

void TWSystemTools::setPasswordToKeychain(const std::string& password) {
    std::optional<platform::KeychainError> error;
    platform::Keychain::shared().write_generic_password(kKeychainService, kKeychainAccount, password, error);
    // A write that reports no error leaves the stored error empty, clearing any earlier one.
    keychainError_ = std::move(error);
}

void TWSystemTools::removePasswordFromKeychain() {
    std::optional<platform::KeychainError> error;
    platform::Keychain::shared().delete_generic_password(kKeychainService, kKeychainAccount, error);
    keychainError_ = std::move(error);
}

std::optional<platform::KeychainError> TWSystemTools::keychainError() {
    return keychainError_;
}

bool TWSystemTools::isAutoStartEnabled() {
    // Autostart counts as on when the helper's job has a true OnDemand value.
    return LaunchdJobSearch::is_on_demand(platform::LoginItems::shared().copy_all_job_dictionaries(), HelperApp);
}

void TWSystemTools::enableAutostart() {
    if (platform::LoginItems::shared().set_enabled(HelperApp, true)) {
        platform::SystemLog::shared().write("Successfully added Helper Login App to launch at login items list.");
    } else {
        platform::SystemLog::shared().write(
            "Couldn't add Helper Login App to launch at login items list. Make sure app is running from "
            "/Applications or ~/Applications");
    }
}

void TWSystemTools::disableAutostart() {
    if (platform::LoginItems::shared().set_enabled(HelperApp, false)) {
        platform::SystemLog::shared().write("Successfully removed Helper Login App from launch at login items list.");
    } else {
        platform::SystemLog::shared().write("Couldn't remove Helper Login App from launch at login items list.");
    }
}

void TWSystemTools::enableBluetooth() {
    platform::BluetoothControllerPower::shared().set_controller_power_state(1);
}

void TWSystemTools::disableBluetooth() {
    platform::BluetoothControllerPower::shared().set_controller_power_state(0);
}

bool TWSystemTools::preventSystemSleep() {
    // Only one identifier is kept: an assertion still held would otherwise
    // keep the computer awake until the process ends.
    allowSystemSleep();
    platform::PowerAssertions::AssertionID id = 0;
    auto status = platform::PowerAssertions::shared().create_with_name(
        kSleepAssertionType, platform::PowerAssertions::kLevelOn, kSleepAssertionName, id);
    // A failed creation keeps no identifier, so allowSystemSleep then has nothing to release; the
    // result is true only for status 0.
    assertionID_ = status == 0 ? id : 0;
    return status == 0;
}

void TWSystemTools::allowSystemSleep() {
    // Zero marks that no assertion is held, so a second call releases nothing.
    if (assertionID_ != 0) platform::PowerAssertions::shared().release(assertionID_);
    assertionID_ = 0;
}

platform::PowerAssertions::AssertionID TWSystemTools::assertionID() {
    return assertionID_;
}
