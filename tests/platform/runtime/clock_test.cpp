#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/qt/runtime/real_clock.h"
#include "platform/simulated/runtime/virtual_clock.h"
#include "tests/support/test_support.h"

using platform::Clock;
using platform::RealClock;
using platform::VirtualClock;

TEST(VirtualClock, RunsDueWorkInDeadlineOrderWithNowAtEachDeadline) {
    VirtualClock clock(100.0);
    std::vector<std::string> log;
    clock.schedule_at(103.0, [&] { log.push_back("c@" + std::to_string(int(clock.now()))); });
    clock.schedule_at(101.0, [&] { log.push_back("a@" + std::to_string(int(clock.now()))); });
    clock.schedule_at(101.0, [&] { log.push_back("b@" + std::to_string(int(clock.now()))); });
    clock.schedule_at(110.0, [&] { log.push_back("late"); });

    clock.advance(5.0);
    EXPECT_EQ(log, (std::vector<std::string>{"a@101", "b@101", "c@103"}));
    EXPECT_DOUBLE_EQ(clock.now(), 105.0);
    EXPECT_EQ(clock.scheduled_count(), 1u);
}

TEST(VirtualClock, CancelledWorkNeverRunsAndUnknownIdsAreIgnored) {
    VirtualClock clock(0.0);
    int runs = 0;
    auto id = clock.schedule_at(1.0, [&] { ++runs; });
    clock.cancel(id);
    clock.cancel(id);
    clock.cancel(12345);
    clock.advance(2.0);
    EXPECT_EQ(runs, 0);
}

TEST(VirtualClock, WorkScheduledWhileAdvancingRunsIfDueWithinTheStep) {
    VirtualClock clock(0.0);
    std::vector<double> fired;
    std::function<void()> tick = [&] {
        fired.push_back(clock.now());
        if (fired.size() < 5) clock.schedule_at(clock.now() + 1.0, tick);
    };
    clock.schedule_at(1.0, tick);
    clock.advance(3.5);
    EXPECT_EQ(fired, (std::vector<double>{1.0, 2.0, 3.0}));
    clock.advance(10.0);
    EXPECT_EQ(fired.size(), 5u);
}

TEST(VirtualClock, PostedWorkRunsBeforeTimeMovesAndInOrder) {
    VirtualClock clock(0.0);
    std::vector<int> order;
    clock.schedule_at(0.5, [&] { order.push_back(3); });
    clock.post([&] {
        order.push_back(1);
        clock.post([&] { order.push_back(2); });
    });
    EXPECT_EQ(clock.posted_count(), 1u);
    clock.advance(1.0);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(VirtualClock, AnExceptionInATaskIsReportedAndTheRestStillRuns) {
    VirtualClock clock(0.0);
    std::vector<std::string> reported;
    platform::set_exception_reporter([&](const std::string& line) { reported.push_back(line); });
    bool later_ran = false;
    clock.schedule_at(1.0, [] { throw std::runtime_error("boom"); });
    clock.schedule_at(2.0, [&] { later_ran = true; });
    clock.advance(3.0);
    platform::set_exception_reporter(nullptr);
    EXPECT_TRUE(later_ran);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "Uncaught exception in timer: boom");
}

TEST(ScopedClock, InstallsAndRestores) {
    auto outer = std::make_shared<VirtualClock>(5.0);
    {
        platform::ScopedClock scope(outer);
        EXPECT_DOUBLE_EQ(Clock::shared().now(), 5.0);
        {
            platform::ScopedClock inner(std::make_shared<VirtualClock>(9.0));
            EXPECT_DOUBLE_EQ(Clock::shared().now(), 9.0);
        }
        EXPECT_DOUBLE_EQ(Clock::shared().now(), 5.0);
    }
}

// The real clock runs its work from Qt's event loop: timers in deadline order
// and posted work at the next turn, on the main thread.
TEST(RealClock, RunsScheduledAndPostedWorkFromTheQtEventLoop) {
    RealClock clock;
    std::vector<std::string> order;
    QEventLoop loop;
    double start = clock.now();
    clock.schedule_at(start + 0.06, [&] {
        order.push_back("later");
        loop.quit();
    });
    clock.schedule_at(start + 0.02, [&] {
        EXPECT_TRUE(platform::is_main_thread());
        order.push_back("sooner");
    });
    auto cancelled = clock.schedule_at(start + 0.01, [&] { order.push_back("cancelled"); });
    clock.cancel(cancelled);
    clock.post([&] { order.push_back("posted"); });
    EXPECT_TRUE(order.empty());  // nothing runs before the loop turns

    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(5000);  // a safety net only; the test ends at "later"
    loop.exec();

    EXPECT_EQ(order, (std::vector<std::string>{"posted", "sooner", "later"}));
    EXPECT_GE(clock.now() - start, 0.06);
}

TEST(RealClock, WallClockIsTheSystemClock) {
    RealClock clock;
    auto system_now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(clock.now(), system_now, 1.0);
}

TEST(RealClock, PendingWorkOfADestroyedClockIsDropped) {
    bool ran = false;
    {
        RealClock clock;
        clock.schedule_at(clock.now(), [&] { ran = true; });
        clock.post([] {});
    }
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(ran);
}

namespace {

// Runs the loop until it is quit, or for 3 seconds at most.
void run_at_most_3_seconds(QEventLoop& loop) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(3000);
    loop.exec();
}

}  // namespace

// Deadlines are wall-clock times. Qt's timers count monotonic time, which
// stands still while the machine sleeps; a wait that the sleep has already
// covered must end soon after waking, not a whole wait later.
TEST(RealClock, TimeSpentAsleepCountsTowardsADeadline) {
    std::atomic<double> wall{1000.0};
    RealClock clock([&wall] { return wall.load(); }, 1.0);
    EXPECT_DOUBLE_EQ(clock.now(), 1000.0);
    bool fired = false;
    QEventLoop loop;
    clock.schedule_at(1030.0, [&] {
        fired = true;
        loop.quit();
    });
    // The wall clock jumps past the deadline, as after a sleep of a minute.
    QTimer::singleShot(100, &loop, [&wall] { wall = 1060.0; });
    run_at_most_3_seconds(loop);
    EXPECT_TRUE(fired);  // well before the guard, not half a minute later
}

// Work whose deadlines have all passed when the event loop next turns (a busy
// machine, a sleep) runs in the order of its deadlines, not in the order it
// was scheduled; equal deadlines keep the order of scheduling.
TEST(RealClock, OverdueWorkRunsInTheOrderOfItsDeadlines) {
    std::atomic<double> wall{1000.0};
    RealClock clock([&wall] { return wall.load(); });
    std::vector<std::string> order;
    QEventLoop loop;
    clock.schedule_at(1000.06, [&] {
        order.push_back("later");
        loop.quit();
    });
    clock.schedule_at(1000.02, [&] { order.push_back("sooner"); });
    clock.schedule_at(1000.02, [&] { order.push_back("sooner, scheduled after it"); });
    wall = 1001.0;  // before the loop turns at all
    run_at_most_3_seconds(loop);
    EXPECT_EQ(order, (std::vector<std::string>{"sooner", "sooner, scheduled after it", "later"}));
}

// The wall clock is read again before the task runs: a deadline that the
// wall clock has not reached yet is waited for.
TEST(RealClock, ATaskNeverRunsBeforeTheWallClockReachesItsDeadline) {
    std::atomic<double> wall{1000.0};
    RealClock clock([&wall] { return wall.load(); }, 1.0);
    double ran_at = 0;
    QEventLoop loop;
    clock.schedule_at(1000.05, [&] {
        ran_at = wall.load();
        loop.quit();
    });
    // Set back, as when the user changes the time; then forward again.
    QTimer::singleShot(10, &loop, [&wall] { wall = 900.0; });
    QTimer::singleShot(400, &loop, [&wall] { wall = 1000.1; });
    run_at_most_3_seconds(loop);
    EXPECT_DOUBLE_EQ(ran_at, 1000.1);
}

// One timer serves every deadline: however many are pending, a process with
// nothing due reads the wall clock (wakes) once a step, not once a step for
// each deadline.
TEST(RealClock, PendingDeadlinesShareOneWakeUpAStep) {
    struct Case {
        const char* label;
        int deadlines;
    };
    const Case cases[] = {{"one deadline", 1}, {"forty deadlines", 40}};
    constexpr double kStep = 0.02;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::atomic<int> reads{0};
        RealClock clock(
            [&reads] {
                ++reads;
                return 1000.0;  // the wall clock stands still: nothing falls due
            },
            kStep);
        bool ran = false;
        for (int i = 0; i < c.deadlines; ++i) clock.schedule_at(1000.0 + 3600.0 + i, [&ran] { ran = true; });
        QEventLoop loop;
        const auto started = std::chrono::steady_clock::now();
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_FALSE(ran);
        // One read to arm the timer, then one at each step.
        EXPECT_GE(reads.load(), 2) << "the wall clock is read again after a step";
        EXPECT_LE(reads.load(), 2 + static_cast<int>(elapsed / kStep)) << "one wake-up a step in all";
    }
}

// Work that falls due together runs at one wake-up, in deadline order and,
// for equal deadlines, in the order scheduled; cancelled work never runs,
// also when an earlier task of the same wake-up cancels it.
TEST(RealClock, WorkDueTogetherRunsInDeadlineOrder) {
    std::atomic<double> wall{1000.0};
    RealClock clock([&wall] { return wall.load(); }, 0.02);
    std::vector<std::string> order;
    QEventLoop loop;
    clock.schedule_at(1040.0, [&] { order.push_back("40"); });
    clock.schedule_at(1010.0, [&] { order.push_back("10"); });
    Clock::TaskId cancelled_later = 0;
    clock.schedule_at(1020.0, [&] {
        order.push_back("20 first");
        clock.cancel(cancelled_later);
    });
    clock.schedule_at(1020.0, [&] { order.push_back("20 second"); });
    cancelled_later = clock.schedule_at(1030.0, [&] { order.push_back("cancelled by 20"); });
    clock.cancel(clock.schedule_at(1015.0, [&] { order.push_back("cancelled"); }));
    clock.schedule_at(1050.0, [&] {
        order.push_back("50");
        loop.quit();
    });
    QTimer::singleShot(50, &loop, [&wall] { wall = 1100.0; });
    run_at_most_3_seconds(loop);
    EXPECT_EQ(order, (std::vector<std::string>{"10", "20 first", "20 second", "40", "50"}));
}
