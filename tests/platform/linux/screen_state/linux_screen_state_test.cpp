/*
 * Drives LinuxScreenState against a mocked logind session and a mocked screen saver service on a
 * test bus, and checks which lock and unlock notifications reach the default notification center.
 * The fixture starts the screen saver mock and subscribes to both notification names, recording
 * each post in posted_ in arrival order. apply turns a Step into either a LockedHint change on the
 * logind mock or an ActiveChanged signal from the screen saver mock. Tests then read locked(), the
 * follower count, the recorded notifications and the system log. One test installs a virtual clock
 * and a fake X11 locker probe to drive polling.
 */
#include "platform/linux/session/linux_screen_state.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/notifications/notification_center.h"
#include "platform/runtime/clock.h"
#include "platform/simulated/runtime/virtual_clock.h"
#include "tests/support/logind_test.h"

namespace platform {
namespace {

using testing_support::LogindMock;

constexpr const char* kLocked = "com.apple.screenIsLocked";
constexpr const char* kUnlocked = "com.apple.screenIsUnlocked";
// Ties the test's literal names to the constants ScreenState declares, so a renamed constant
// breaks the build instead of silently matching nothing.
static_assert(std::string_view(ScreenState::kScreenIsLockedNotification) == kLocked);
static_assert(std::string_view(ScreenState::kScreenIsUnlockedNotification) == kUnlocked);

// One thing that happens to the session, from its locker or its screen saver.
struct Step {
    // locked_hint goes through the logind mock; the two screen saver sources differ only in the
    // D-Bus interface their ActiveChanged signal is emitted on.
    enum class Source { locked_hint, freedesktop_screen_saver, gnome_screen_saver };
    Source source;
    // true means locked or active, false means unlocked or inactive.
    bool on;
};

// posted lists the notification names expected, in order, after all steps have run against a fresh
// LinuxScreenState.
struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> posted;
};

class LinuxScreenStateTest : public testing_support::LogindTest {
protected:
    LinuxScreenStateTest()
        : screen_saver_(bus_.start_mock({"--session", "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                         "org.freedesktop.ScreenSaver"},
                                        "org.freedesktop.ScreenSaver")) {
        for (const char* name : {kLocked, kUnlocked}) {
            // Each observation is kept in observations_ for the fixture's lifetime; the callback
            // appends only the name, so posted_ shows both order and duplicates.
            observations_.push_back(DistributedNotificationCenter::default_center().observe(
                name, [this](const Notification& n) { posted_.push_back(n.name); }));
        }
    }

    void apply(const Step& step) {
        if (step.source == Step::Source::locked_hint) {
            logind_.set_locked_hint(step.on);
            return;
        }
        // Both screen saver sources are emitted by the same mock object; only the interface name
        // carried by the signal differs.
        const char* interface =
            step.source == Step::Source::gnome_screen_saver ? "org.gnome.ScreenSaver" : "org.freedesktop.ScreenSaver";
        auto message = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                      LogindMock::kMockInterface, "EmitSignal");
        // The arguments are the interface, the signal name, its D-Bus signature and the argument
        // list; signature b carries the single boolean step.on.
        message << QString(interface) << QString("ActiveChanged") << QString("b")
                << QVariant::fromValue(QVariantList{step.on});
        logind_.settle(message);
    }

    std::unique_ptr<testing_support::BusService> screen_saver_;
    std::vector<Observation> observations_;
    std::vector<std::string> posted_;
};

TEST_F(LinuxScreenStateTest, EachChangeIsPostedOnceInOrder) {
    using S = Step::Source;
    // The logind and screen saver mocks persist across iterations, so every case ends with both
    // sources back at false; otherwise the next case's starting locked() check would fail. A
    // repeated value must not post again, and two sources agreeing on a lock count as one change.
    const std::vector<Case> cases = {
        {"locker sets and clears LockedHint, repeating itself",
         {{S::locked_hint, true}, {S::locked_hint, true}, {S::locked_hint, false}, {S::locked_hint, false}},
         {kLocked, kUnlocked}},
        {"two locks in a row",
         {{S::locked_hint, true}, {S::locked_hint, false}, {S::locked_hint, true}, {S::locked_hint, false}},
         {kLocked, kUnlocked, kLocked, kUnlocked}},
        {"screen saver only",
         {{S::freedesktop_screen_saver, true}, {S::freedesktop_screen_saver, false}},
         {kLocked, kUnlocked}},
        {"GNOME's screen saver", {{S::gnome_screen_saver, true}, {S::gnome_screen_saver, false}}, {kLocked, kUnlocked}},
        {"both say so: one change",
         {{S::locked_hint, true},
          {S::freedesktop_screen_saver, true},
          {S::locked_hint, false},
          {S::freedesktop_screen_saver, false}},
         {kLocked, kUnlocked}},
        {"screen saver active without a lock going away", {{S::freedesktop_screen_saver, false}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posted_.clear();
        // A fresh state per case, so its record of the last posted value starts over; its
        // construction reads the current values without posting.
        LinuxScreenState state(found_session(), connection_);
        EXPECT_EQ(state.locked(), std::optional<bool>(false));
        for (const auto& step : c.steps) apply(step);
        EXPECT_EQ(posted_, c.posted);
        EXPECT_EQ(state.locked(), std::optional<bool>(false));
        // Any log line would mean a source or an observer failed during an ordinary change.
        EXPECT_TRUE(log_->lines().empty()) << log_->all();
    }
}

TEST_F(LinuxScreenStateTest, TheFirstValueReadIsWhereItStartsNotAChange) {
    // Set before construction, so the initial read already sees a lock.
    logind_.set_locked_hint(true);
    LinuxScreenState state(found_session(), connection_);
    EXPECT_EQ(state.locked(), std::optional<bool>(true));
    EXPECT_TRUE(posted_.empty());
    logind_.set_locked_hint(false);
    // Only the later transition to false posts.
    EXPECT_EQ(posted_, std::vector<std::string>{kUnlocked});
}

TEST_F(LinuxScreenStateTest, LockedIsUnknownUntilASourceHasSpoken) {
    // The test relies on a pid 100000 above its own having no logind session, so the session
    // lookup ends in the failed state.
    auto session = std::make_shared<LogindSession>(connection_, ::getpid() + 100000, std::nullopt);
    LinuxScreenState state(session, connection_);
    ASSERT_TRUE(testing_support::wait_until([&] { return session->state() == LogindSession::State::failed; }));
    // With the session failed and no screen saver signal yet, locked() has no value rather than
    // defaulting to false.
    EXPECT_EQ(state.locked(), std::nullopt);
    // Without a session, the screen saver still tells.
    apply({Step::Source::freedesktop_screen_saver, true});
    EXPECT_EQ(state.locked(), std::optional<bool>(true));
    EXPECT_EQ(posted_, std::vector<std::string>{kLocked});
}

TEST_F(LinuxScreenStateTest, FollowTokensAreCountedWhileTheyLive) {
    LinuxScreenState state(found_session(), connection_);
    {
        // Each token returned by follow() counts as one follower while it lives; releasing it by
        // reset or by leaving scope takes it off the count.
        auto first = state.follow();
        auto second = state.follow();
        EXPECT_EQ(state.followers(), 2u);
        first.reset();
        EXPECT_EQ(state.followers(), 1u);
    }
    EXPECT_EQ(state.followers(), 0u);
}

TEST_F(LinuxScreenStateTest, AFailingObserverIsLoggedAndLaterChangesStillArrive) {
    LinuxScreenState state(found_session(), connection_);
    bool thrown = false;
    // Throws only on its first call, which is the kLocked post below; later posts reach it without
    // throwing.
    auto failing = DistributedNotificationCenter::default_center().observe(kLocked, [&](const Notification&) {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("observer broke");
        }
    });
    logind_.set_locked_hint(true);
    logind_.set_locked_hint(false);
    EXPECT_TRUE(thrown);
    // Exactly one log line: the exception was caught and logged, since set_locked_hint returned
    // normally.
    EXPECT_EQ(log_->lines().size(), 1u) << log_->all();
    EXPECT_NE(log_->all().find("observer broke"), std::string::npos) << log_->all();
    // The fixture's own observer still received the later unlock, so one throwing observer does
    // not stop delivery to the rest.
    EXPECT_EQ(posted_.back(), kUnlocked);
}

// A plain X11 locker announces nothing: it is looked for once a second, and
// only while the state is followed.
TEST_F(LinuxScreenStateTest, AnX11LockerIsLookedForOnlyWhileFollowed) {
    // ScopedClock installs the virtual clock for this scope, so only advance() moves time for the
    // state's polling.
    auto clock = std::make_shared<VirtualClock>();
    ScopedClock scoped(clock);
    int probes = 0;
    // true or false is the probe's answer; an empty optional makes the probe fail with "no
    // display".
    std::optional<bool> locker_up = false;
    LinuxScreenState state(found_session(), connection_, [&]() -> Result<bool> {
        ++probes;
        if (!locker_up) return Result<bool>::failure("no display");
        return *locker_up;
    });
    clock->advance(5);
    // Nothing follows yet, so five seconds pass without a probe.
    EXPECT_EQ(probes, 0);

    auto token = state.follow();
    // Following starts a probe at once: advance(0) lets it run with no time passing.
    clock->advance(0);
    EXPECT_EQ(probes, 1);
    locker_up = true;
    // One second later the second probe sees the locker, and locked() turns true, posting kLocked.
    clock->advance(1);
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(state.locked(), std::optional<bool>(true));
    clock->advance(3);  // still up: no new change
    locker_up = false;
    // The three probes during advance(3) still see true; the one after advance(1) sees false and
    // posts kUnlocked.
    clock->advance(1);
    EXPECT_EQ(posted_, (std::vector<std::string>{kLocked, kUnlocked}));

    // A probe that cannot tell changes nothing and is logged once.
    locker_up.reset();
    clock->advance(3);
    EXPECT_EQ(posted_.size(), 2u);
    ASSERT_EQ(log_->lines().size(), 1u) << log_->all();
    EXPECT_NE(log_->lines()[0].find("no display"), std::string::npos) << log_->all();

    token.reset();
    auto before = probes;
    clock->advance(10);
    // A probe already scheduled when the token went away may still run, so one extra probe is
    // allowed.
    EXPECT_LE(probes, before + 1);
    auto stopped = probes;
    clock->advance(10);
    // After that, no probe runs while nothing follows.
    EXPECT_EQ(probes, stopped);
}

}  // namespace
}  // namespace platform
