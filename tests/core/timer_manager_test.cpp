/*
 * Drives the shared timer manager on a virtual clock and checks what it does with its records.
 * One-shot records fire once and are dropped, periodic ones fire each interval until cancelled,
 * and a running callable may cancel or add records. Each record is a handle whose timer field is
 * the run-loop timer behind it, and held() looks a handle up in the manager's list. A small access
 * class reaches the private firing path, so a timer can be fired directly, outside the run loop.
 * Virtual time moves only through advance, so every firing time compares exactly.
 */
#include "core/timer_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/simulated/runtime/virtual_clock.h"
#include "tests/support/test_support.h"

using Handle = TimerManager::Handle;

// Reaches the manager's private firing operation.
class TimerManagerTestAccess {
public:
    // Calls the shared manager's firing path as the run loop would, so a test can fire a timer
    // that the manager never scheduled or has already dropped.
    static void fired(platform::RunLoopTimer& timer) { TimerManager::shared().fired(timer); }
};

namespace {

// start is read after the base fixture has set up its virtual clock, so elapsed() measures from
// the start of each test.
class TimerManagerTest : public testing_support::VirtualTimeTest {
protected:
    double start = clock().now();
    double elapsed() { return clock().now() - start; }
    static const std::vector<Handle>& timers() { return TimerManager::shared().timers(); }
    // Scans the manager's list in order and stops at the first match; after a cancel or a one-shot
    // firing it answers false.
    static bool held(const Handle& handle) {
        for (const auto& record : timers())
            if (record == handle) return true;
        return false;
    }
};

}  // namespace

// The record added here is left behind on purpose, so the next test's empty start depends on the
// fixture's fresh clock dropping it.
TEST_F(TimerManagerTest, EveryTestStartsWithAnEmptyManager) {
    // Whatever an earlier test left behind belonged to its own clock.
    EXPECT_TRUE(timers().empty());
    TimerManager::add_periodic(1, [](Handle) {});
    EXPECT_EQ(timers().size(), 1u);
}

TEST_F(TimerManagerTest, AOneShotTimerCallsItsCallableOnceWithItsRecordAndIsThenForgotten) {
    std::vector<Handle> calls;
    std::vector<double> at;
    Handle handle = TimerManager::add_timer(10, [&](Handle record) {
        calls.push_back(record);
        at.push_back(elapsed());
    });
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->repeats);
    EXPECT_TRUE(handle->timer->valid());
    EXPECT_TRUE(held(handle));

    // 9.9 s is just short of the 10 s deadline; the 30 s that follow would cover three more
    // intervals, so the single call at exactly 10.0 shows a one-shot does not repeat.
    advance(9.9);
    EXPECT_TRUE(calls.empty());
    advance(30);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], handle);
    EXPECT_EQ(at, (std::vector<double>{10.0}));
    EXPECT_FALSE(held(handle));
    EXPECT_TRUE(reported_exceptions().empty());
}

TEST_F(TimerManagerTest, APeriodicTimerCallsEverySecondWithTheSameRecordUntilCancelled) {
    std::vector<double> at;
    Handle handle = TimerManager::add_periodic(1, [&](Handle record) {
        EXPECT_EQ(record, handle);
        at.push_back(elapsed());
    });
    EXPECT_TRUE(handle->repeats);
    // 3.5 s crosses the deadlines at 1, 2 and 3 s but not the fourth, giving exactly three calls
    // on whole seconds.
    advance(3.5);
    EXPECT_EQ(at, (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(held(handle));

    // cancel_timer returns the record it removed and leaves its timer invalid; the 5 s that follow
    // show no later firing slips through.
    EXPECT_EQ(TimerManager::cancel_timer(handle), handle);
    EXPECT_FALSE(held(handle));
    EXPECT_FALSE(handle->timer->valid());
    advance(5);
    EXPECT_EQ(at.size(), 3u);
}

// At 1 s only b is due, so it fires and is removed; a (3 s) and c (2 s) keep their relative order,
// so removal does not reorder the list.
TEST_F(TimerManagerTest, RecordsAreListedInTheOrderTheyWereAdded) {
    Handle a = TimerManager::add_periodic(3, nullptr);
    Handle b = TimerManager::add_timer(1, nullptr);
    Handle c = TimerManager::add_periodic(2, nullptr);
    EXPECT_EQ(timers(), (std::vector<Handle>{a, b, c}));
    advance(1);
    EXPECT_EQ(timers(), (std::vector<Handle>{a, c}));
}

// The name feeds both PrintTo and the instantiation's name generator, so each case shows as
// repeating or one_shot in test output.
struct SelfCancelCase {
    const char* name;
    bool repeats;
};

void PrintTo(const SelfCancelCase& c, std::ostream* os) {
    *os << c.name;
}

class TimerManagerSelfCancel : public TimerManagerTest, public ::testing::WithParamInterface<SelfCancelCase> {};

// A one-shot record is dropped after its callable runs, so cancelling it from inside the callable
// must not leave the manager trying to drop it a second time or report an error.
TEST_P(TimerManagerSelfCancel, ACallableMayCancelItsOwnRecordWhileItRuns) {
    int calls = 0;
    Handle returned;
    auto block = [&](Handle record) {
        ++calls;
        returned = TimerManager::cancel_timer(record);
    };
    Handle handle = GetParam().repeats ? TimerManager::add_periodic(1, block) : TimerManager::add_timer(1, block);
    advance(5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(returned, handle);
    EXPECT_FALSE(held(handle));
    EXPECT_TRUE(timers().empty());
    // gtest evaluates the streamed message only when the check fails, so front() is read only when
    // the list is not empty.
    EXPECT_TRUE(reported_exceptions().empty()) << reported_exceptions().front();
}

INSTANTIATE_TEST_SUITE_P(Kinds, TimerManagerSelfCancel,
                         ::testing::Values(SelfCancelCase{"repeating", true}, SelfCancelCase{"one_shot", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Trace: killer fires at 1 s, cancels victim before its 2 s deadline and adds newcomer due at 2 s.
// The log is killer then newcomer, victim never runs, and every record is gone by 5 s.
TEST_F(TimerManagerTest, ACallableMayCancelOthersAndAddNewTimersWhileItRuns) {
    std::vector<std::string> log;
    Handle victim = TimerManager::add_periodic(2, [&](Handle) { log.push_back("victim"); });
    Handle killer = TimerManager::add_timer(1, [&](Handle) {
        log.push_back("killer");
        TimerManager::cancel_timer(victim);
        TimerManager::add_timer(1, [&](Handle) { log.push_back("newcomer"); });
    });
    advance(5);
    EXPECT_EQ(log, (std::vector<std::string>{"killer", "newcomer"}));
    EXPECT_TRUE(timers().empty());
}

// The second cancel finds nothing and returns null; cancelling null also returns null and leaves
// the unrelated record in place.
TEST_F(TimerManagerTest, CancellingTwiceReturnsNoneTheSecondTime) {
    Handle kept = TimerManager::add_periodic(1, nullptr);
    Handle handle = TimerManager::add_timer(5, nullptr);
    EXPECT_EQ(TimerManager::cancel_timer(handle), handle);
    EXPECT_EQ(TimerManager::cancel_timer(handle), nullptr);
    EXPECT_EQ(timers(), (std::vector<Handle>{kept}));
    EXPECT_EQ(TimerManager::cancel_timer(nullptr), nullptr);
}

// The cancel at 1 s comes before the 2 s deadline.
TEST_F(TimerManagerTest, ACancelledOneShotTimerNeverFires) {
    int calls = 0;
    Handle handle = TimerManager::add_timer(2, [&](Handle) { ++calls; });
    advance(1);
    TimerManager::cancel_timer(handle);
    advance(5);
    EXPECT_EQ(calls, 0);
}

// A null callable is allowed: the one-shot is dropped after its firing at 1 s, and the periodic
// record is still listed after three firings.
TEST_F(TimerManagerTest, ARecordWithoutCallableFiresSilentlyAndAOneShotOneIsForgotten) {
    Handle once = TimerManager::add_timer(1, nullptr);
    Handle every = TimerManager::add_periodic(1, nullptr);
    advance(3);
    EXPECT_FALSE(held(once));
    EXPECT_TRUE(held(every));
    EXPECT_TRUE(reported_exceptions().empty());
}

TEST_F(TimerManagerTest, AFiringOfATimerThatIsNotHeldFailsWithTimerWasntFound) {
    // Created straight from the run-loop timer type and never added, so the manager holds no
    // record for it.
    auto stranger = platform::RunLoopTimer::create(1, false, nullptr);
    try {
        TimerManagerTestAccess::fired(*stranger);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Timer wasn't found");
    }

    // A record cancelled while its firing is already under way no longer
    // runs its callable, and its firing still finds nothing to complain of.
    int calls = 0;
    // Invalidating the timer directly bypasses cancel_timer. The later firing of the same timer
    // throws, because the first firing already removed the record.
    Handle handle = TimerManager::add_timer(1, [&](Handle) { ++calls; });
    handle->timer->invalidate();
    TimerManagerTestAccess::fired(*handle->timer);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(held(handle));
    EXPECT_THROW(TimerManagerTestAccess::fired(*handle->timer), std::runtime_error);
}

// Installing another clock drops the manager's records and invalidates their timers. Restoring the
// first clock at the end of the scope does not bring them back, so 5 s later nothing has been
// called.
TEST_F(TimerManagerTest, RecordsOfAReplacedClockAreDropped) {
    int calls = 0;
    Handle handle = TimerManager::add_periodic(1, [&](Handle) { ++calls; });
    {
        platform::ScopedClock other(std::make_shared<platform::VirtualClock>());
        EXPECT_TRUE(timers().empty());
        EXPECT_FALSE(handle->timer->valid());
    }
    advance(5);
    EXPECT_EQ(calls, 0);
}

// By 2.5 s the one-shot has thrown once, at 1 s, and the periodic record twice, at 1 s and 2 s.
// That gives three reported exceptions, with the one-shot already dropped.
TEST_F(TimerManagerTest, AOneShotRecordIsForgottenEvenWhenItsCallableFails) {
    int repeating_calls = 0;
    Handle once = TimerManager::add_timer(1, [](Handle) { throw std::runtime_error("the window is gone"); });
    Handle every = TimerManager::add_periodic(1, [&](Handle) {
        ++repeating_calls;
        throw std::runtime_error("the refresh failed");
    });
    advance(2.5);
    EXPECT_EQ(reported_exceptions().size(), 3u) << "each failure is reported and the run loop goes on";
    EXPECT_FALSE(held(once));
    EXPECT_EQ(TimerManager::cancel_timer(once), nullptr);
    EXPECT_EQ(repeating_calls, 2);
    EXPECT_TRUE(held(every)) << "a repeating record stays until it is cancelled";
    TimerManager::cancel_timer(every);
}
