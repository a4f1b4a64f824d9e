/*
 * Carries out TWSystemTools' class operations by handing each one to a shared platform service;
 * results that are not returned are dropped or only logged. Every keychain read, write and
 * deletion overwrites the file-wide last error, and only a read passes it through
 * KeychainErrorPolicy first. Unlocking is split in two: the display is woken at once, and an
 * UnlockScript built at call time is run by a job on the clock half a second later. Holding off
 * sleep keeps at most one assertion identifier, where 0 means none is held.
 */
#include "core/system_tools/tw_system_tools.h"

#include <unistd.h>

#include "core/system_tools/keychain_error_policy.h"
#include "core/system_tools/unlock_script.h"
#include "platform/runtime/clock.h"
#include "platform/system/bluetooth_controller_power.h"
#include "platform/system/display_waker.h"
#include "platform/system/identity_authority.h"
#include "platform/system/keychain.h"
#include "platform/system/login_items.h"
#include "platform/system/screen_locker.h"
#include "platform/system/script_runner.h"
#include "platform/system/system_log.h"

namespace {

constexpr char kKeychainService[] = "com.velmora.Tarnwick";
constexpr char kKeychainAccount[] = "";
// Seconds between waking the display and running the typing job.
constexpr double kTypingDelay = 0.5;
constexpr char kSleepAssertionName[] = "Tarnwick is On";

// Process-wide state, touched on the main thread only.
std::optional<platform::KeychainError> keychainError_;
// Stays 0 when prevent_sleep fails, so a later allowSystemSleep has nothing to release.
platform::PowerAssertions::AssertionID assertionID_ = 0;

// The keychain error a keychain operation left (none on success).
std::optional<platform::KeychainError> keychain_error_of(const std::optional<platform::SystemError>& error) {
    // A successful operation yields none, which clears the error left by the one before it.
    if (!error) return std::nullopt;
    return platform::KeychainError::from(*error);
}

}  // namespace

void TWSystemTools::crash() {
    __builtin_trap();
}

void TWSystemTools::lock() {
    // The outcome shows only as the screen state's locked announcement.
    (void)platform::ScreenLocker::shared().lock_screen();
}

void TWSystemTools::unlockWithPassword(const std::optional<std::string>& password) {
    // A display that cannot be woken only skips the wake.
    (void)platform::DisplayWaker::shared().wake_display();
    // The script is built here and captured by value, so the password is quoted now, not when the
    // job runs.
    auto& clock = platform::Clock::shared();
    clock.schedule_at(clock.now() + kTypingDelay, [script = UnlockScript(password)] {
        // An exception from the runner is caught inside the job and handed to
        // report_current_exception; unlockWithPassword has already returned by then.
        try {
            script.run(platform::ScriptRunner::shared());
        } catch (...) {
            platform::report_current_exception("TWSystemTools unlock job");
        }
    });
}

// The check is made against the effective user id of this process.
bool TWSystemTools::isPasswordValid(const std::string& password) {
    // A refused or failed check is no valid password; a missing backend is a
    // programming error and propagates like every other one.
    return platform::IdentityAuthority::shared().check_password(::geteuid(), password).value_or(false);
}

void TWSystemTools::isPasswordValid_completionHandler(const std::string& password, std::function<void(bool)> handler) {
    platform::IdentityAuthority::shared_pointer()->check_password_later(
        ::geteuid(), password, [handler = std::move(handler)](const platform::Result<bool>& valid) {
            // An empty handler is skipped; a failed check answers false, the same as a wrong
            // password.
            if (handler) handler(valid.value_or(false));
        });
}

std::optional<std::string> TWSystemTools::passwordFromKeychain() {
    auto read = platform::Keychain::shared().read_password(kKeychainService, kKeychainAccount);
    // The error is recorded before the result is looked at. For a missing item, after_read turns
    // kItemNotFound into none, so the read returns none and keychainError() is none too.
    keychainError_ = KeychainErrorPolicy::after_read(keychain_error_of(read.error()));
    if (!read) return std::nullopt;
    // Empty data is no password.
    const auto& password = read.value();
    // An empty stored value returns none just like a missing item, and the error stays none.
    if (password && password->empty()) return std::nullopt;
    return password;
}

void TWSystemTools::setPasswordToKeychain(const std::string& password) {
    auto status = platform::Keychain::shared().write_password(kKeychainService, kKeychainAccount, password);
    keychainError_ = keychain_error_of(status.error());
}

void TWSystemTools::removePasswordFromKeychain() {
    // Unlike a read, deleting a missing item keeps that error.
    auto status = platform::Keychain::shared().delete_password(kKeychainService, kKeychainAccount);
    keychainError_ = keychain_error_of(status.error());
}

std::optional<platform::KeychainError> TWSystemTools::keychainError() {
    return keychainError_;
}

bool TWSystemTools::isAutoStartEnabled() {
    return platform::LoginItems::shared().is_registered(HelperApp);
}

void TWSystemTools::enableAutostart() {
    // The outcome only picks which log line is written; the caller gets nothing back.
    if (platform::LoginItems::shared().register_item(HelperApp)) {
        platform::SystemLog::shared().write("Successfully added Helper Login App to launch at login items list.");
    } else {
        platform::SystemLog::shared().write(
            "Couldn't add Helper Login App to launch at login items list. Make sure app is running from "
            "/Applications or ~/Applications");
    }
}

void TWSystemTools::disableAutostart() {
    if (platform::LoginItems::shared().unregister_item(HelperApp)) {
        platform::SystemLog::shared().write("Successfully removed Helper Login App from launch at login items list.");
    } else {
        platform::SystemLog::shared().write("Couldn't remove Helper Login App from launch at login items list.");
    }
}

void TWSystemTools::enableBluetooth() {
    (void)platform::BluetoothControllerPower::shared().set_powered(true);
}

void TWSystemTools::disableBluetooth() {
    (void)platform::BluetoothControllerPower::shared().set_powered(false);
}

bool TWSystemTools::preventSystemSleep() {
    // Only one identifier is kept: an assertion still held would otherwise
    // keep the computer awake until the process ends.
    allowSystemSleep();
    // Trace: on the first call the id is 0 and nothing is released; success stores, say, 7 and
    // returns true. The next call releases 7 before taking a new one. A failure stores 0 and
    // returns false.
    auto assertion = platform::PowerAssertions::shared().prevent_sleep(kSleepAssertionName);
    assertionID_ = assertion.value_or(0);
    return assertion.ok();
}

void TWSystemTools::allowSystemSleep() {
    // The release's outcome is ignored, and the id is cleared either way.
    if (assertionID_ != 0) (void)platform::PowerAssertions::shared().release(assertionID_);
    assertionID_ = 0;
}

platform::PowerAssertions::AssertionID TWSystemTools::assertionID() {
    return assertionID_;
}
