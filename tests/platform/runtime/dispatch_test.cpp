/*
 * Tests dispatch queues and one-shot timer sources on the virtual time of the VirtualTimeTest
 * fixture. Deadlines pass only when a test calls advance, and main-queue work runs only when
 * run_pending is called. Serial queues run their work on a thread of their own, and drain blocks
 * until the queued work is done; the main queue refuses drain. A timer is created on a queue with
 * a delay and a leeway, and it runs its handler on that queue. Cancelling the timer, or dropping
 * its last reference, removes its entry from the clock. Exceptions thrown by queued work are
 * collected in the fixture's reported_exceptions instead of escaping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/timer_source.h"
#include "tests/support/test_support.h"

using platform::DispatchQueue;
using platform::TimerSource;

// The fixture supplies clock(), advance, run_pending and reported_exceptions, which these tests
// use.
class Dispatch : public testing_support::VirtualTimeTest {};

TEST_F(Dispatch, TheMainThreadIsOnTheMainQueue) {
    auto main = DispatchQueue::main();
    EXPECT_EQ(DispatchQueue::current(), main);
    EXPECT_EQ(DispatchQueue::current_label(), platform::kMainQueueLabel);
    EXPECT_TRUE(main->is_main());
}

TEST_F(Dispatch, MainQueueWorkRunsAtTheNextTurnOfTheRunLoop) {
    std::vector<int> order;
    // async on the main queue never runs inline: the 0 is pushed first, and the 1 only when
    // run_pending turns the loop.
    DispatchQueue::main()->async([&] {
        EXPECT_EQ(DispatchQueue::current_label(), platform::kMainQueueLabel);
        order.push_back(1);
    });
    order.push_back(0);
    run_pending();
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
}

TEST_F(Dispatch, SerialQueueRunsItsWorkInOrderOnAThreadOfItsOwn) {
    auto queue = DispatchQueue::create_serial("com.example.worker");
    std::mutex mutex;
    std::vector<int> order;
    std::thread::id worker_thread;
    std::string label_inside;
    for (int i = 0; i < 50; ++i) {
        queue->async([&, i] {
            // The lock guards the shared results against the worker thread. They are read only
            // after drain returns.
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            worker_thread = std::this_thread::get_id();
            label_inside = DispatchQueue::current_label();
            EXPECT_EQ(DispatchQueue::current(), queue);
        });
    }
    queue->drain();
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    EXPECT_NE(worker_thread, std::this_thread::get_id());
    EXPECT_EQ(label_inside, "com.example.worker");
    // Only serial queues can be drained; the main queue throws std::logic_error.
    EXPECT_THROW(DispatchQueue::main()->drain(), std::logic_error);
}

TEST_F(Dispatch, AQueueDroppedByItsOwnWorkShutsDownCleanly) {
    auto queue = DispatchQueue::create_serial("self-dropping");
    std::atomic<bool> done{false};
    auto* raw = queue.get();
    // The work holds the only owner of the queue, so resetting it destroys the queue while its
    // worker is still running this same work.
    raw->async([q = std::move(queue), &done]() mutable {
        q.reset();
        done = true;
    });
    // The worker outlives the queue object; nothing is left to wait for but
    // the flag (no deadline involved: it is set by the work just submitted).
    while (!done) std::this_thread::yield();
    SUCCEED();
}

// The submitter still returns from async() after the work it queued may have
// run and dropped the queue: async() must not reach the queue object then. The
// worker is lined up to take the work the moment the submitter's lock is
// released, which is when that window opens (ThreadSanitizer sees it on every
// round; AddressSanitizer when the submitter is slow to reach its notify).
TEST_F(Dispatch, AsyncNeverTouchesAQueueThatItsWorkDropped) {
    // The race shows only on some rounds, so it is repeated 200 times.
    constexpr int kRounds = 200;
    int finished = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto queue = DispatchQueue::create_serial("dropped-while-submitting");
        std::atomic<bool> go{false};
        std::atomic<bool> done{false};
        auto* raw = queue.get();
        // The first task keeps the worker busy until go is set. The worker then waits for the next
        // work and takes it the moment the submitter releases its lock.
        raw->async([&go] {
            while (!go) std::this_thread::yield();
        });
        go = true;
        // raw is not touched after this call, because the queue it points to may already be gone
        // when async returns.
        raw->async([q = std::move(queue), &done]() mutable {
            q.reset();
            done = true;
        });
        while (!done) std::this_thread::yield();
        ++finished;
    }
    EXPECT_EQ(finished, kRounds);
}

TEST_F(Dispatch, AForeignThreadBelongsToNoQueue) {
    // Starting from non-empty values proves that the thread really assigned null and an empty
    // label.
    std::shared_ptr<DispatchQueue> seen = DispatchQueue::main();
    std::string label = "x";
    std::thread([&] {
        seen = DispatchQueue::current();
        label = DispatchQueue::current_label();
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(label, "");
}

TEST_F(Dispatch, OneShotTimerFiresOnceAtItsDeadline) {
    int fired = 0;
    double fired_at = 0;
    // Arguments are the queue, a delay of 2.0 seconds and a leeway of 0.001. The deadline is start
    // + 2.0: at 1.999 nothing fires, at 2.0 the timer fires exactly once, and a further 10 seconds
    // bring no repeat.
    auto timer = TimerSource::one_shot(DispatchQueue::main(), 2.0, 0.001, [&] {
        ++fired;
        fired_at = clock().now();
    });
    double start = clock().now();
    EXPECT_DOUBLE_EQ(timer->deadline(), start + 2.0);
    EXPECT_DOUBLE_EQ(timer->leeway(), 0.001);
    advance(1.999);
    EXPECT_EQ(fired, 0);
    advance(0.001);
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(fired_at, start + 2.0);
    advance(10);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(timer->fired());
}

TEST_F(Dispatch, CancelledTimerNeverFiresAndCancelIsIdempotent) {
    int fired = 0;
    auto timer = TimerSource::one_shot(DispatchQueue::main(), 1.0, 0.0, [&] { ++fired; });
    advance(0.5);
    timer->cancel();
    // A second cancel is allowed and changes nothing.
    timer->cancel();
    advance(5);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer->cancelled());
}

TEST_F(Dispatch, DroppingTheLastReferenceCancels) {
    int fired = 0;
    {
        auto timer = TimerSource::one_shot(DispatchQueue::main(), 1.0, 0.0, [&] { ++fired; });
    }
    advance(5);
    EXPECT_EQ(fired, 0);
    // A count of zero shows that the clock entry was removed, not merely skipped when due.
    EXPECT_EQ(clock().scheduled_count(), 0u);
}

TEST_F(Dispatch, NegativeLeewayIsRefused) {
    EXPECT_THROW(TimerSource::one_shot(DispatchQueue::main(), 1.0, -0.5, [] {}), std::invalid_argument);
    try {
        TimerSource::one_shot(DispatchQueue::main(), 1.0, -0.5, [] {});
    } catch (const std::invalid_argument& e) {
        // An rfind at position 0 checks that the message starts with this text.
        EXPECT_EQ(std::string(e.what()).rfind("Timer leeway must not be negative", 0), 0u);
    }
}

TEST_F(Dispatch, PastDeadlineFiresAtTheNextAdvance) {
    int fired = 0;
    // A negative delay puts the deadline in the past, so an advance of zero is enough to fire it.
    auto timer = TimerSource::one_shot(DispatchQueue::main(), -3.0, 0.001, [&] { ++fired; });
    advance(0);
    EXPECT_EQ(fired, 1);
}

TEST_F(Dispatch, HandlerMayCancelItsOwnTimerAndDropIt) {
    std::shared_ptr<TimerSource> timer;
    int fired = 0;
    // The handler cancels its own timer and releases the last reference to it while it is still
    // running.
    timer = TimerSource::one_shot(DispatchQueue::main(), 1.0, 0.001, [&] {
        ++fired;
        timer->cancel();
        timer.reset();
    });
    advance(2);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(timer, nullptr);
}

TEST_F(Dispatch, TimerOnASerialQueueRunsOnThatQueue) {
    auto queue = DispatchQueue::create_serial("timers");
    std::string label;
    auto timer = TimerSource::one_shot(queue, 1.0, 0.001, [&] { label = DispatchQueue::current_label(); });
    // The advance queues the handler on the serial queue; drain then waits for it to run there.
    advance(1.0);
    queue->drain();
    EXPECT_EQ(label, "timers");
}

TEST_F(Dispatch, ExceptionsInQueueWorkAreReportedNotPropagated) {
    auto queue = DispatchQueue::create_serial("throwing");
    queue->async([] { throw std::runtime_error("bad work"); });
    bool after = false;
    queue->async([&] { after = true; });
    queue->drain();
    EXPECT_TRUE(after);
    ASSERT_EQ(reported_exceptions().size(), 1u);
    // The report has the form "Uncaught exception in <queue label>: <what()>".
    EXPECT_EQ(reported_exceptions()[0], "Uncaught exception in throwing: bad work");
}
