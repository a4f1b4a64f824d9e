/*
 * Drives RunLoopTimer on the test's virtual clock, where advance moves time and fires what falls
 * due, so firing times come out exact. The tests cover one-shot and repeating timers, create
 * versus scheduled_timer, invalidation from outside and from inside the action, what keeps a timer
 * alive, exceptions thrown by actions, and the raising of tiny intervals.
 */
#include "platform/timers/run_loop_timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "platform/simulated/runtime/virtual_clock.h"
#include "tests/support/test_support.h"

using platform::RunLoopTimer;

namespace {

class RunLoopTimerTest : public testing_support::VirtualTimeTest {
protected:
    // Read once as the fixture is built, so every expectation measures from the same instant.
    double start = clock().now();
    // Seconds since the test began, for readable expectations.
    double elapsed() { return clock().now() - start; }
};

}  // namespace

TEST_F(RunLoopTimerTest, AOneShotTimerFiresOnceAnIntervalAfterSchedulingAndIsValidWhileItsActionRuns) {
    std::vector<double> fired;
    std::vector<bool> valid_inside;
    auto timer = RunLoopTimer::scheduled_timer(2.5, false, [&](RunLoopTimer& self) {
        fired.push_back(elapsed());
        valid_inside.push_back(self.valid());
    });
    EXPECT_TRUE(timer->valid());
    EXPECT_TRUE(timer->is_scheduled());
    EXPECT_DOUBLE_EQ(*timer->fire_date(), start + 2.5);
    EXPECT_FALSE(timer->repeats());
    EXPECT_DOUBLE_EQ(timer->interval(), 2.5);

    // Just short of the 2.5 s due time: nothing may fire yet.
    advance(2.4);
    EXPECT_TRUE(fired.empty());
    advance(10);
    // Although time moved to 12.4, the firing is recorded at 2.5: it runs at its due time within
    // the advance, and only once.
    EXPECT_EQ(fired, (std::vector<double>{2.5}));
    EXPECT_EQ(valid_inside, (std::vector<bool>{true}));
    EXPECT_FALSE(timer->valid()) << "a one-shot timer invalidates itself after its firing";
    EXPECT_FALSE(timer->is_scheduled());
    // A finished one-shot leaves nothing on the clock.
    EXPECT_EQ(clock().scheduled_count(), 0u);
}

struct RepeatCase {
    double interval;
    double run_for;
    std::vector<double> expected;
};

// Lets gtest name a case by interval and duration instead of dumping its bytes.
void PrintTo(const RepeatCase& c, std::ostream* os) {
    *os << "every " << c.interval << " s for " << c.run_for << " s";
}

class RunLoopTimerRepeats : public RunLoopTimerTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RunLoopTimerRepeats, ARepeatingTimerFiresEveryIntervalUntilInvalidated) {
    const auto& param = GetParam();
    std::vector<double> fired;
    auto timer =
        RunLoopTimer::scheduled_timer(param.interval, true, [&](RunLoopTimer&) { fired.push_back(elapsed()); });
    advance(param.run_for);
    ASSERT_EQ(fired.size(), param.expected.size());
    // A tolerance, since elapsed subtracts two floating-point times.
    for (std::size_t i = 0; i < fired.size(); ++i) EXPECT_NEAR(fired[i], param.expected[i], 1e-9) << "firing " << i;
    EXPECT_TRUE(timer->valid());

    timer->invalidate();
    // A second stretch as long as the first shows invalidate removed the timer for good.
    advance(param.run_for);
    EXPECT_EQ(fired.size(), param.expected.size()) << "no firing after invalidate";
}

// Every 1.0 s for 3.5 s fires at 1, 2 and 3; every 0.25 s for 1.0 s also fires at exactly 1.0, a
// due time equal to the advance's end; every 5.0 s for 4.9 s never fires.
INSTANTIATE_TEST_SUITE_P(Intervals, RunLoopTimerRepeats,
                         ::testing::Values(RepeatCase{1.0, 3.5, {1.0, 2.0, 3.0}},
                                           RepeatCase{0.25, 1.0, {0.25, 0.5, 0.75, 1.0}}, RepeatCase{5.0, 4.9, {}}));

TEST_F(RunLoopTimerTest, ACreatedTimerWaitsForScheduleAndCountsItsIntervalFromThere) {
    std::vector<double> fired;
    auto timer = RunLoopTimer::create(1.0, false, [&](RunLoopTimer&) { fired.push_back(elapsed()); });
    EXPECT_TRUE(timer->valid());
    EXPECT_FALSE(timer->is_scheduled());
    // Created but not scheduled: three seconds pass with no firing.
    advance(3);
    EXPECT_TRUE(fired.empty());

    // Scheduled at elapsed 3, so the 1 s interval gives the firing at 4.0.
    timer->schedule();
    timer->schedule();  // once on the run loop is all there is
    advance(3);
    EXPECT_EQ(fired, (std::vector<double>{4.0}));
}

TEST_F(RunLoopTimerTest, InvalidateBeforeTheFiringStopsItForGood) {
    int calls = 0;
    auto timer = RunLoopTimer::scheduled_timer(1.0, true, [&](RunLoopTimer&) { ++calls; });
    // Invalidating twice is harmless.
    timer->invalidate();
    timer->invalidate();
    EXPECT_FALSE(timer->valid());
    EXPECT_EQ(clock().scheduled_count(), 0u);
    // Scheduling after invalidate does not bring the timer back.
    timer->schedule();
    advance(5);
    EXPECT_EQ(calls, 0);
}

TEST_F(RunLoopTimerTest, AnActionMayInvalidateItsOwnTimerWhichThenLetsGoOfWhatTheActionHeld) {
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    int calls = 0;
    // The action holds a copy of held; after the reset below, it is the only owner.
    auto timer = RunLoopTimer::scheduled_timer(1.0, true, [&, held](RunLoopTimer& self) {
        ++*held;
        if (++calls == 2) self.invalidate();
    });
    held.reset();
    // The action invalidates at its second firing, which frees the action and with it held, so
    // calls stops at 2 and watch expires.
    advance(5);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(timer->valid());
}

TEST_F(RunLoopTimerTest, TheActionKeepsItsOwnStateFromFiringToFiring) {
    std::vector<int> counts;
    auto timer =
        RunLoopTimer::scheduled_timer(1.0, true, [&counts, n = 0](RunLoopTimer&) mutable { counts.push_back(++n); });
    advance(3);
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
}

TEST_F(RunLoopTimerTest, TheRunLoopHoldsAScheduledTimerUntilItIsDone) {
    int calls = 0;
    // The test keeps only a weak pointer: the run loop alone holds the timer until the one-shot is
    // done.
    std::weak_ptr<RunLoopTimer> watch = RunLoopTimer::scheduled_timer(1.0, false, [&](RunLoopTimer&) { ++calls; });
    EXPECT_FALSE(watch.expired());
    advance(1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(watch.expired());
}

TEST_F(RunLoopTimerTest, ATimerGoesAwayWithTheClockItWasScheduledOn) {
    int calls = 0;
    std::weak_ptr<RunLoopTimer> watch;
    {
        auto other = std::make_shared<platform::VirtualClock>();
        // ScopedClock makes other the current clock inside the block, so the timer is scheduled
        // there.
        platform::ScopedClock scoped(other);
        watch = RunLoopTimer::scheduled_timer(1.0, true, [&](RunLoopTimer&) { ++calls; });
        other->advance(1);
        EXPECT_EQ(calls, 1);
    }
    // Once other is gone, so is the timer, and the test's own clock never fires it.
    EXPECT_TRUE(watch.expired());
    advance(5);
    EXPECT_EQ(calls, 1);
}

TEST_F(RunLoopTimerTest, AnExceptionFromTheActionIsReportedAndTheTimerGoesOn) {
    int calls = 0;
    auto timer = RunLoopTimer::scheduled_timer(1.0, true, [&](RunLoopTimer&) {
        if (++calls == 1) throw std::runtime_error("boom");
    });
    advance(3);
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(reported_exceptions().size(), 1u);
    // The exception from the first firing is reported once with this prefix, and firings two and
    // three still run.
    EXPECT_EQ(reported_exceptions()[0], "Uncaught exception in run loop timer: boom");
}

TEST_F(RunLoopTimerTest, TinyIntervalsAreRaisedSoARepeatingTimerCannotSpin) {
    for (double interval : {0.0, -1.0}) {
        int calls = 0;
        auto timer = RunLoopTimer::scheduled_timer(interval, true, [&](RunLoopTimer&) { ++calls; });
        // Intervals of zero and below become kMinimumInterval.
        EXPECT_DOUBLE_EQ(timer->interval(), RunLoopTimer::kMinimumInterval);
        // Ten and a half minimum intervals give exactly ten firings.
        advance(RunLoopTimer::kMinimumInterval * 10.5);
        EXPECT_EQ(calls, 10) << "interval " << interval;
        timer->invalidate();
    }
}
