#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/system/keychain_error.h"
#include "platform/system/power_assertions.h"

// The bundle identifier of the login-item launcher.
inline constexpr char HelperApp[] = "com.velmora.Tarnwick-app-launcher";

// Where the application touches the operating system to lock and unlock the
// screen, check and keep the login password, register the launcher, switch
// Bluetooth and hold off system sleep. Class operations only; the state is the
// error of the last keychain operation and the identifier of the sleep
// assertion held. Everything runs on the main thread.
class TWSystemTools {
public:
    TWSystemTools() = delete;

    // Ends the process at once with a processor trap.
    [[noreturn]] static void crash();

    // Asks the system's screen-lock action to lock the screen. Success shows
    // only as the system's screen-locked notification.
    static void lock();
    // Wakes the display and, 0.5 s later on the main queue, types the
    // password and Return. Returns at once.
    static void unlockWithPassword(const std::optional<std::string>& password);
    // True when `password` is the login password of the effective user; any
    // failure answers false. Blocks while the system checks, which takes
    // seconds for a wrong password.
    static bool isPasswordValid(const std::string& password);
    // The same question answered without blocking: the check runs away from
    // the main thread and `handler` gets the answer on the main queue,
    // exactly once.
    static void isPasswordValid_completionHandler(const std::string& password, std::function<void(bool)> handler);

    // The stored password; none when there is none, it is empty or the read
    // failed (then keychainError() tells why).
    static std::optional<std::string> passwordFromKeychain();
    // Replaces the stored password; keychainError() is none on success.
    static void setPasswordToKeychain(const std::string& password);
    static void removePasswordFromKeychain();
    static std::optional<platform::KeychainError> keychainError();

    static bool isAutoStartEnabled();
    static void enableAutostart();
    static void disableAutostart();

    static void enableBluetooth();
    static void disableBluetooth();

    // Takes a power assertion that keeps the system awake; true on success.
    static bool preventSystemSleep();
    // Releases the assertion taken, when there is one.
    static void allowSystemSleep();
    // The identifier of the assertion held, 0 when none is.
    static platform::PowerAssertions::AssertionID assertionID();
};
