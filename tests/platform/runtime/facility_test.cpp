/*
 * Tests the facility pattern: each facility type holds one installed backend, and install returns
 * the backend it replaces. ScopedFacility installs a backend for a scope and puts the previous one
 * back. Reading a facility with no backend throws std::logic_error, and the message names the
 * facility by its kFacilityName. A local Gadget facility shows the mechanism, each platform
 * facility is then checked for its name, and the Bluetooth central manager is checked through its
 * factory.
 */
#include "platform/runtime/facility.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/bluetooth/central_manager.h"
#include "platform/defaults/user_defaults.h"
#include "platform/runtime/clock.h"
#include "platform/system/bluetooth_controller_power.h"
#include "platform/system/display_waker.h"
#include "platform/system/identity_authority.h"
#include "platform/system/keychain.h"
#include "platform/system/login_items.h"
#include "platform/system/power_assertions.h"
#include "platform/system/process_activity.h"
#include "platform/system/screen_locker.h"
#include "platform/system/screen_state.h"
#include "platform/system/script_runner.h"
#include "platform/system/system_log.h"
#include "platform/ui/window_system.h"

namespace {

// A minimal facility; kFacilityName is the name that appears in the refusal message.
class Gadget : public platform::Facility<Gadget> {
public:
    static constexpr const char* kFacilityName = "gadget";
    virtual ~Gadget() = default;
};

// The message of the logic_error that `read` throws, or a note that it threw none.
template <class Read>
std::string refusal(Read read) {
    // Returning the message rather than only detecting the throw lets EXPECT_EQ print the actual
    // text when it differs.
    try {
        read();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "(no std::logic_error)";
}

TEST(Facility, ReadingWithoutABackendThrowsALogicErrorNamingTheFacility) {
    ASSERT_FALSE(Gadget::installed());
    EXPECT_EQ(refusal([] { Gadget::shared(); }),
              "No backend is installed for the gadget facility; a program chooses its backends once, with "
              "install_backends");
    EXPECT_THROW(Gadget::shared_pointer(), std::logic_error);
}

TEST(Facility, InstallAnswersThePreviousBackendAndTheScopePutsItBack) {
    auto first = std::make_shared<Gadget>();
    auto second = std::make_shared<Gadget>();
    // The first install has nothing to replace, so it returns null.
    EXPECT_EQ(Gadget::install(first), nullptr);
    {
        platform::ScopedFacility<Gadget> scope(second);
        EXPECT_EQ(&Gadget::shared(), second.get());
    }
    // Leaving the scope put the first backend back.
    EXPECT_EQ(Gadget::shared_pointer(), first);
    EXPECT_EQ(&Gadget::shared(), first.get());
    // Installing null uninstalls the backend and returns the one it removed.
    EXPECT_EQ(Gadget::install(nullptr), first);
    EXPECT_FALSE(Gadget::installed());
    EXPECT_THROW(Gadget::shared(), std::logic_error);
}

// Every facility of the platform, uninstalled for a moment, refuses to be
// read and names itself.
template <class T>
void expect_named_refusal(const std::string& name) {
    SCOPED_TRACE(name);
    // Installing null for the scope uninstalls the real backend, and it is put back when the scope
    // ends.
    platform::ScopedFacility<T> nothing(nullptr);
    EXPECT_NE(refusal([] { T::shared(); }).find("for the " + name + " facility"), std::string::npos);
}

TEST(Facility, EveryPlatformFacilityRefusesWithoutABackend) {
    expect_named_refusal<platform::Clock>("clock");
    expect_named_refusal<platform::UserDefaults>("user defaults");
    expect_named_refusal<platform::WindowSystem>("window system");
    expect_named_refusal<platform::ScreenLocker>("screen locker");
    expect_named_refusal<platform::DisplayWaker>("display waker");
    expect_named_refusal<platform::ScreenState>("screen state");
    expect_named_refusal<platform::ScriptRunner>("script runner");
    expect_named_refusal<platform::IdentityAuthority>("identity authority");
    expect_named_refusal<platform::Keychain>("keychain");
    expect_named_refusal<platform::LoginItems>("login items");
    expect_named_refusal<platform::BluetoothControllerPower>("Bluetooth controller power");
    expect_named_refusal<platform::PowerAssertions>("power assertions");
    expect_named_refusal<platform::ProcessActivity>("process activity");
    expect_named_refusal<platform::SystemLog>("system log");
}

TEST(Facility, ACentralManagerWithoutAFactoryIsRefusedByName) {
    // install_factory returns the factory it replaced; it is kept here and put back after the
    // check.
    auto previous = platform::CentralManager::install_factory(nullptr);
    EXPECT_NE(refusal([] { platform::CentralManager::create({}); }).find("for the Bluetooth central manager facility"),
              std::string::npos);
    platform::CentralManager::install_factory(std::move(previous));
}

}  // namespace
