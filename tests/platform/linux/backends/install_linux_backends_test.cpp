/*
 * Tests install_linux_backends, which puts the Linux implementations behind the shared()
 * facilities, and uses them the way the program does. The first test runs them against a logind
 * mock and a mock screen saver on a private bus. It counts logind's Lock and Unlock signals and
 * the screen saver's method calls, and records which lock-state notifications are posted. The
 * second test installs the backends on two connections that were never connected. It checks that
 * each call needing a bus fails quickly with one log line equal to its error, and that waking the
 * display still succeeds.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <memory>
#include <string>
#include <vector>

#include "core/system_tools/unlock_script.h"
#include "platform/backends/install_backends.h"
#include "platform/notifications/notification_center.h"
#include "platform/system/display_waker.h"
#include "platform/system/power_assertions.h"
#include "platform/system/process_activity.h"
#include "platform/system/screen_locker.h"
#include "platform/system/screen_state.h"
#include "platform/system/script_runner.h"
#include "tests/support/dbus_signal_counter.h"
#include "tests/support/event_wait.h"
#include "tests/support/logind_mock.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_system_log.h"

namespace platform {
namespace {

using testing_support::DBusSignalCounter;
using testing_support::LogindMock;
using testing_support::wait_until;

// logind emits Lock and Unlock on the session object under this interface.
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";

// The facilities the linux kind installs, used the way the program uses them:
// through shared(), on a fake logind and screen saver on a private bus.
TEST(InstallLinuxBackends, TheSessionFacilitiesReachLogindAndTheScreenSaver) {
    testing_support::PrivateBus bus;
    auto connection = bus.connect();
    LogindMock logind(bus, connection, ::getpid());
    auto screen_saver = bus.start_mock(
        {"--session", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
        "org.freedesktop.ScreenSaver");
    // Gives the mock screen saver a SimulateUserActivity method; each call to it then shows up as
    // a MethodCalled signal, counted below.
    logind.settle(QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                 LogindMock::kMockInterface, "AddMethod")
                  << QString("org.freedesktop.ScreenSaver") << QString("SimulateUserActivity") << QString() << QString()
                  << QString());
    DBusSignalCounter locks(connection, LogindMock::kSessionPath, kSessionInterface, "Lock");
    DBusSignalCounter unlocks(connection, LogindMock::kSessionPath, kSessionInterface, "Unlock");
    DBusSignalCounter screen_saver_calls(connection, "/org/freedesktop/ScreenSaver", LogindMock::kMockInterface,
                                         "MethodCalled");
    std::vector<std::string> posted;
    std::vector<Observation> observations;
    // Records, in order, the name of each locked or unlocked notification that is posted.
    for (const char* name : {ScreenState::kScreenIsLockedNotification, ScreenState::kScreenIsUnlockedNotification}) {
        observations.push_back(DistributedNotificationCenter::default_center().observe(
            name, [&posted](const Notification& n) { posted.push_back(n.name); }));
    }

    // All the mocks sit on one private bus, so the same connection serves as both the system bus
    // and the session bus.
    auto backends = install_linux_backends(connection, connection);
    auto log = testing_support::RecordingSystemLog::install();
    // Waits until ScreenState has learned the current locked state; on failure, the log's contents
    // are printed.
    ASSERT_TRUE(wait_until([] { return ScreenState::shared().locked().has_value(); })) << log->all();
    auto token = ScreenState::shared().follow();

    EXPECT_TRUE(ScreenLocker::shared().lock_screen().ok());
    ASSERT_TRUE(wait_until([&] { return locks.count() == 1; }));
    // lock_screen only makes logind emit Lock. ScreenState follows the LockedHint, which the test
    // sets here the way a real locker would.
    logind.set_locked_hint(true);  // the locker answers logind's Lock
    EXPECT_EQ(ScreenState::shared().locked(), std::optional<bool>(true));

    EXPECT_TRUE(DisplayWaker::shared().wake_display().ok());
    ASSERT_TRUE(wait_until([&] { return screen_saver_calls.count() == 1; }));

    // The password script and then the return script together end in exactly one Unlock from
    // logind.
    EXPECT_TRUE(ScriptRunner::shared().run(UnlockScript::password_script("secret")).ok());
    EXPECT_TRUE(ScriptRunner::shared().run(UnlockScript::kReturnScript).ok());
    ASSERT_TRUE(wait_until([&] { return unlocks.count() == 1; }));
    logind.set_locked_hint(false);
    // Exactly one locked and then one unlocked notification, in that order.
    EXPECT_EQ(posted, (std::vector<std::string>{ScreenState::kScreenIsLockedNotification,
                                                ScreenState::kScreenIsUnlockedNotification}));

    auto assertion = PowerAssertions::shared().prevent_sleep("Tarnwick is On");
    ASSERT_TRUE(assertion.ok()) << log->all();
    EXPECT_TRUE(PowerAssertions::shared().release(assertion.value()).ok());
    auto activity = ProcessActivity::shared().begin_activity(ProcessActivity::kUserInitiated, "Tarnwick is On");
    ProcessActivity::shared().end_activity(activity);

    EXPECT_EQ(locks.count(), 1);
    EXPECT_EQ(unlocks.count(), 1);
    // Nothing was logged across all these calls.
    EXPECT_TRUE(log->lines().empty()) << log->all();
    log->uninstall();
}

// No system bus and no session bus (CI has neither): the program still
// starts, and each call that needs a bus fails at once with one clear line.
TEST(InstallLinuxBackends, WithoutBusesEachCallFailsAtOnceWithOneLine) {
    // These connections are made from names that were never connected, so neither bus is usable.
    auto backends = install_linux_backends(QDBusConnection("tarnwick-test-no-system-bus"),
                                           QDBusConnection("tarnwick-test-no-session-bus"));
    auto log = testing_support::RecordingSystemLog::install();
    // Without a bus, the locked state stays unknown.
    EXPECT_EQ(ScreenState::shared().locked(), std::nullopt);
    auto token = ScreenState::shared().follow();

    struct Call {
        const char* name;
        std::function<std::optional<SystemError>()> call;
        const char* expected;
    };
    const std::vector<Call> calls = {
        {"lock", [] { return ScreenLocker::shared().lock_screen().error(); }, "Cannot lock the screen"},
        {"prevent sleep", [] { return PowerAssertions::shared().prevent_sleep("Tarnwick is On").error(); },
         "Cannot hold off system sleep"},
    };
    QElapsedTimer timer;
    timer.start();
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        auto before = log->lines().size();
        auto failure = c.call();
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->description.find(c.expected), std::string::npos) << failure->description;
        EXPECT_NE(failure->description.find("system bus is not connected"), std::string::npos) << failure->description;
        // Each failure adds exactly one log line, and that line equals the returned description.
        ASSERT_EQ(log->lines().size(), before + 1) << log->all();
        EXPECT_EQ(log->lines().back(), failure->description);
    }
    // Nothing waited for an answer that cannot come.
    EXPECT_LT(timer.elapsed(), 1000);
    // Waking has nothing to ask and nothing to complain about.
    EXPECT_TRUE(DisplayWaker::shared().wake_display().ok());
    log->uninstall();
}

}  // namespace
}  // namespace platform
