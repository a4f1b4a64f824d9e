/*
 * Tests ScreenSaverDisplayWaker against a python-dbusmock screen saver on a private bus. Each case
 * either offers a SimulateUserActivity method or leaves the name off the bus, then wakes once. It
 * checks the answered signal, the error that wake_display returns, the calls the mock recorded and
 * the lines written to the recorded system log. The second test passes its own X11 wake function
 * so that each case can choose whether that step succeeds or fails.
 */
#include "platform/linux/session/screen_saver_display_waker.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/dbus_signal_counter.h"
#include "tests/support/event_wait.h"
#include "tests/support/private_bus.h"
#include "tests/support/recording_system_log.h"

namespace platform {
namespace {

using testing_support::wait_until;

// The mock is started at this object path and its Mock control interface is called here, and the
// MethodCalled counter watches the same path.
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";

class ScreenSaverDisplayWakerTest : public ::testing::Test {
protected:
    // The fixture's recorder is installed for the whole test and must be uninstalled so that it
    // does not outlive the fixture.
    ~ScreenSaverDisplayWakerTest() override { log_->uninstall(); }

    // A screen saver on the bus whose SimulateUserActivity runs `code` (python-dbusmock).
    void offer_screen_saver(const QString& code) {
        // The mock exports the org.freedesktop.ScreenSaver interface at kPath with no methods
        // until AddMethod below gives it one.
        screen_saver_ =
            bus_.start_mock({"--session", "org.freedesktop.ScreenSaver", kPath, "org.freedesktop.ScreenSaver"},
                            "org.freedesktop.ScreenSaver");
        // AddMethod gives the object SimulateUserActivity with empty in and out signatures. `code`
        // is the Python body the mock runs on each call, so an empty body answers with success and
        // a raise answers with that D-Bus error.
        auto message = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", kPath, "org.freedesktop.DBus.Mock",
                                                      "AddMethod");
        message << QString("org.freedesktop.ScreenSaver") << QString("SimulateUserActivity") << QString("")
                << QString("") << code;
        auto reply = connection_.call(message);
        // In a void helper, ASSERT returns only from the helper, and the mock's error text is
        // printed with the failure.
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Wakes and waits for the screen saver's answer; answers whether it was offered.
    std::optional<bool> wake(ScreenSaverDisplayWaker& waker, std::optional<SystemError>& failure) {
        // This stays empty until the waker emits answered, which comes asynchronously once the
        // screen saver has replied or is found missing.
        std::optional<bool> offered;
        QObject::connect(&waker, &ScreenSaverDisplayWaker::answered, [&](bool o) { offered = o; });
        // wake_display returns at once, and its error carries only the X11 step's failure. The
        // D-Bus outcome arrives later and only through answered.
        failure = waker.wake_display().error();
        // If no answer comes within wait_until's limit, the expectation fails and the empty
        // optional then matches no expected value.
        EXPECT_TRUE(wait_until([&] { return offered.has_value(); }));
        return offered;
    }

    // Members are initialised in declaration order, so the bus exists before connection_ is made
    // from it.
    testing_support::PrivateBus bus_;
    QDBusConnection connection_ = bus_.connect();
    std::shared_ptr<testing_support::RecordingSystemLog> log_ = testing_support::RecordingSystemLog::install();
    std::unique_ptr<testing_support::BusService> screen_saver_;
};

TEST_F(ScreenSaverDisplayWakerTest, AnOfferedScreenSaverIsToldOfUserActivityOnce) {
    offer_screen_saver("");
    // Counting the mock's MethodCalled signals shows what the waker called without reaching into
    // the waker.
    testing_support::DBusSignalCounter calls(connection_, kPath, "org.freedesktop.DBus.Mock", "MethodCalled");
    ScreenSaverDisplayWaker waker(connection_);
    std::optional<SystemError> failure;
    EXPECT_EQ(wake(waker, failure), std::optional<bool>(true));
    EXPECT_EQ(failure, std::nullopt);
    // The signal may come after answered, so it is awaited before the count is checked for exactly
    // one call.
    ASSERT_TRUE(wait_until([&] { return calls.count() > 0; }));
    EXPECT_EQ(calls.count(), 1);
    EXPECT_EQ(calls.received()[0].arguments().value(0).toString(), "SimulateUserActivity");
    EXPECT_TRUE(log_->lines().empty()) << log_->all();
}

// What the desktop offers decides what is logged; the X11 wake runs either way.
TEST_F(ScreenSaverDisplayWakerTest, OnlyRealFailuresAreLogged) {
    // Each row gives the desktop's setup and the outcome expected for it.
    struct Case {
        const char* name;
        std::optional<QString> screen_saver_code;  // none: no screen saver on the bus
        std::optional<std::string> x11_answer;
        bool offered;
        std::vector<std::string> logged;  // expected log lines, in order
    };
    // For example, "screen saver refuses" answers offered as true with no returned failure, and
    // its single log line names the AccessDenied error.
    const std::vector<Case> cases = {
        {"no screen saver, no X11 trouble", std::nullopt, std::nullopt, false, {}},
        {"no screen saver, X11 wake fails",
         std::nullopt,
         "Cannot wake the X display: no display",
         false,
         {"Cannot wake the X display: no display"}},
        {"screen saver refuses",
         QString("raise dbus.exceptions.DBusException('not now', name='org.freedesktop.DBus.Error.AccessDenied')"),
         std::nullopt,
         true,
         {"Cannot wake the display through the screen saver: org.freedesktop.DBus.Error.AccessDenied"}},
    };
    // Each case resets the mock and installs a fresh log, so lines from one case cannot count in
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen_saver_.reset();
        if (c.screen_saver_code) offer_screen_saver(*c.screen_saver_code);
        auto log = testing_support::RecordingSystemLog::install();
        int x11_wakes = 0;
        ScreenSaverDisplayWaker waker(connection_, [&] {
            ++x11_wakes;
            // Status::failure carries the case's text, which must come back unchanged as
            // failure->description.
            return c.x11_answer ? Status::failure(*c.x11_answer) : Status::success();
        });
        std::optional<SystemError> failure;
        EXPECT_EQ(wake(waker, failure), std::optional<bool>(c.offered));
        EXPECT_EQ(failure.has_value(), c.x11_answer.has_value());
        if (failure && c.x11_answer) {
            EXPECT_EQ(failure->description, *c.x11_answer);
        }
        // Exactly one X11 wake in every case shows that it runs whether or not a screen saver
        // answered.
        EXPECT_EQ(x11_wakes, 1);
        // ASSERT on the count stops the case before lines() is indexed past its end, and each
        // expected text need only appear within its line.
        ASSERT_EQ(log->lines().size(), c.logged.size()) << log->all();
        for (std::size_t i = 0; i < c.logged.size(); ++i)
            EXPECT_NE(log->lines()[i].find(c.logged[i]), std::string::npos) << log->all();
        log->uninstall();
    }
}

}  // namespace
}  // namespace platform
