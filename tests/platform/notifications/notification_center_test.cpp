/*
 * Tests for NotificationCenter and its distributed variant. Each test registers observers by name,
 * with add_observer for a token or observe for a self-removing Observation, then posts and checks
 * a log or counter that the callbacks fill. A post made on the main thread is expected to call its
 * observers before post returns, in registration order. A post made on another thread is only
 * queued, and the fixture's run_pending delivers it on the main thread. The last test adds and
 * removes observers from a serial dispatch queue while the main thread posts, and checks that
 * every post is still counted exactly once.
 */
#include "platform/notifications/notification_center.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/dispatch_queue.h"
#include "tests/support/test_support.h"

using platform::DistributedNotificationCenter;
using platform::Notification;
using platform::NotificationCenter;
using platform::ObserverToken;

// Each test gets a fresh center, so no test can hear another test's observers; the virtual-time
// base supplies run_pending.
class NotificationCentre : public testing_support::VirtualTimeTest {
protected:
    NotificationCenter center;
};

TEST_F(NotificationCentre, PostIsSynchronousAndInRegistrationOrder) {
    std::vector<std::string> log;
    auto a = center.add_observer(
        "Ping", [&](const Notification& n) { log.push_back("a:" + std::any_cast<std::string>(n.object)); });
    auto b = center.add_observer("Ping", [&](const Notification& n) { log.push_back("b:" + n.name); });
    // It is registered under another name, so the expected log also shows that posting "Ping"
    // skips it.
    auto other = center.add_observer("Pong", [&](const Notification&) { log.push_back("pong"); });
    center.post("Ping", std::string("obj"));
    // a reads the posted object as a string and b reads the name, so the log shows that both
    // fields reach observers in registration order.
    EXPECT_EQ(log, (std::vector<std::string>{"a:obj", "b:Ping"}));
}

TEST_F(NotificationCentre, RemovalByTokenAndIgnoredTokens) {
    int calls = 0;
    auto token = center.add_observer("N", [&](const Notification&) { ++calls; });
    center.post("N");
    center.remove_observer(token);
    // Removing a token twice and removing a default token are both expected to do nothing.
    center.remove_observer(token);            // stale
    center.remove_observer(ObserverToken());  // none
    center.post("N");
    EXPECT_EQ(calls, 1);
    // The observer was removed after the first post, so the second post adds nothing and calls
    // stays 1.
    EXPECT_EQ(center.observer_count("N"), 0u);
}

TEST_F(NotificationCentre, ATokenOfAnotherCentreIsIgnored) {
    NotificationCenter other;
    int calls = 0;
    auto token = center.add_observer("N", [&](const Notification&) { ++calls; });
    // A token only names an observer of the center that issued it, so other must leave center's
    // observer in place.
    other.remove_observer(token);
    center.post("N");
    EXPECT_EQ(calls, 1);
}

TEST_F(NotificationCentre, ObserverMayRemoveItselfAndOthersDuringDelivery) {
    std::vector<std::string> log;
    ObserverToken first, second, third;
    first = center.add_observer("N", [&](const Notification&) {
        log.push_back("first");
        center.remove_observer(first);
        center.remove_observer(third);  // not yet called in this post: must not be
    });
    second = center.add_observer("N", [&](const Notification&) { log.push_back("second"); });
    third = center.add_observer("N", [&](const Notification&) { log.push_back("third"); });
    center.post("N");
    center.post("N");
    // Trace: the first post calls first, which removes itself and third, then second runs and
    // third is skipped. The second post has only second left, giving first, second, second.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(NotificationCentre, ObserverAddedDuringDeliveryHearsOnlyLaterPosts) {
    std::vector<std::string> log;
    std::vector<ObserverToken> added;
    auto token = center.add_observer("N", [&](const Notification&) {
        log.push_back("outer");
        // The guard adds inner only once; without it, each later post would add another inner
        // observer.
        if (added.empty())
            added.push_back(center.add_observer("N", [&](const Notification&) { log.push_back("inner"); }));
    });
    center.post("N");
    EXPECT_EQ(log, (std::vector<std::string>{"outer"}));
    center.post("N");
    // The first post's delivery does not reach inner, which is added while it runs, so inner is
    // heard only from the second post on.
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "outer", "inner"}));
}

TEST_F(NotificationCentre, ObservationRemovesItselfWhenDestroyed) {
    int calls = 0;
    {
        auto observation = center.observe("N", [&](const Notification&) { ++calls; });
        EXPECT_TRUE(observation.active());
        center.post("N");
        // Moving transfers the registration: the moved-from object reports inactive, and the next
        // post still reaches the callback through moved.
        auto moved = std::move(observation);
        EXPECT_FALSE(observation.active());
        center.post("N");
    }
    // Both objects were destroyed at the closing brace, so this post is unheard and calls counts
    // only the two posts inside the block.
    center.post("N");
    EXPECT_EQ(calls, 2);
}

TEST_F(NotificationCentre, PostFromAnotherThreadIsDeliveredOnTheMainThread) {
    bool on_main = false;
    int calls = 0;
    auto token = center.add_observer("N", [&](const Notification&) {
        ++calls;
        on_main = platform::is_main_thread();
    });
    // join makes the post finish before the check, so a count of zero shows that the delivery was
    // queued rather than made on the posting thread.
    std::thread([&] { center.post("N"); }).join();
    EXPECT_EQ(calls, 0);
    run_pending();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(on_main);
}

TEST_F(NotificationCentre, DefaultAndDistributedCentresAreDistinctSingletons) {
    auto& d1 = DistributedNotificationCenter::default_center();
    auto& d2 = DistributedNotificationCenter::default_center();
    EXPECT_EQ(&d1, &d2);
    // The cast compares both singletons as NotificationCenter addresses, showing that the
    // distributed center is a different object from the local default.
    EXPECT_NE(static_cast<NotificationCenter*>(&d1), &NotificationCenter::default_center());
    int local = 0, distributed = 0;
    auto t1 =
        NotificationCenter::default_center().observe("com.apple.screenIsLocked", [&](const Notification&) { ++local; });
    auto t2 = d1.observe("com.apple.screenIsLocked", [&](const Notification&) { ++distributed; });
    // The post on the distributed center reaches only its own observer, not the local one
    // registered under the same name.
    d1.post("com.apple.screenIsLocked");
    EXPECT_EQ(local, 0);
    EXPECT_EQ(distributed, 1);
}

// Machines confined to another queue arm and unarm their observers from that
// queue's thread while the main thread posts.
TEST_F(NotificationCentre, ObserversComeAndGoFromAnotherQueueWhileTheMainThreadPosts) {
    auto queue = platform::DispatchQueue::create_serial("observers");
    std::atomic<int> heard{0};
    auto kept = center.add_observer("N", [&](const Notification&) { ++heard; });
    // The queue's thread adds and removes a throwaway observer 2000 times while the main loop
    // posts, so any post may find an extra observer present.
    queue->async([&] {
        for (int i = 0; i < 2000; ++i) {
            auto token = center.add_observer("N", [](const Notification&) {});
            center.remove_observer(token);
        }
    });
    for (int i = 0; i < 2000; ++i) center.post("N");
    // drain waits for the queued loop to end before anything is counted.
    queue->drain();
    // kept hears each of the 2000 posts once, and the throwaway observers leave none behind.
    EXPECT_EQ(heard.load(), 2000);
    EXPECT_EQ(center.observer_count("N"), 1u);
}
