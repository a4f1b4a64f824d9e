/*
 * Tests for key-value observation. Gauge wraps an Observable that declares two keys, and its
 * setters store through assign, which is expected to report each store to the observers that
 * KeyValueObserver::observe registered. The tests check what a change carries (key, old value, new
 * value), when observers run relative to the store, how will_change pairs with did_change, which
 * input is refused, and how observations end when either side is destroyed. The parameterised
 * suite at the end has the middle of three observers alter the observations while a notification
 * runs, and checks both that notification and the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/observation/key_value_observer.h"
#include "platform/observation/observable.h"

using platform::KeyValueChange;
using platform::KeyValueObserver;
using platform::Observable;
using platform::Value;

namespace {

// A small object with two published fields and one that is not published.
struct Gauge {
    // Only the keys named here can be observed or announced; hidden is left out so that the tests
    // can check the refusals.
    Observable observable_{"level", "label"};
    int level = 0;
    std::string label = "idle";
    int hidden = 0;

    Observable& observable() { return observable_; }
    // assign takes the field by reference, so it can read the old value, store the new one and
    // report both.
    void set_level(int value) { observable_.assign("level", level, value); }
    void set_label(std::string value) { observable_.assign("label", label, std::move(value)); }
};

// Renders a change as key:old->new, e.g. level:0->5, so a whole sequence can be compared as one
// vector.
std::string describe(const KeyValueChange& change) {
    return change.key + ":" + change.old_value.inspect() + "->" + change.new_value.inspect();
}

}  // namespace

TEST(KeyValueObservation, EveryAssignmentReportsOldAndNewValueEvenWhenUnchanged) {
    Gauge gauge;
    KeyValueObserver observer;
    std::vector<std::string> seen;
    observer.observe(gauge, "level", [&](const KeyValueChange& change) { seen.push_back(describe(change)); });
    EXPECT_TRUE(seen.empty()) << "nothing is reported at registration";

    gauge.set_level(5);
    // Storing the same value again still counts as a change, which gives level:5->5.
    gauge.set_level(5);
    gauge.set_level(-3);
    gauge.set_label("busy");  // another key: not this observer's business

    EXPECT_EQ(seen, (std::vector<std::string>{"level:0->5", "level:5->5", "level:5->-3"}));
}

TEST(KeyValueObservation, ObserversRunAfterTheStoreInRegistrationOrder) {
    Gauge gauge;
    KeyValueObserver first;
    KeyValueObserver second;
    std::vector<std::string> seen;
    // The callback reads gauge.label itself, so seeing busy shows that the store happened before
    // any observer was called.
    first.observe(gauge, "label", [&](const KeyValueChange&) { seen.push_back("first saw " + gauge.label); });
    second.observe(gauge, "label", [&](const KeyValueChange&) { seen.push_back("second saw " + gauge.label); });
    // A second observation by the same observer runs in its own registration position, after
    // second, and is not grouped with first's earlier observation.
    first.observe(gauge, "label", [&](const KeyValueChange&) { seen.push_back("first again"); });

    gauge.set_label("busy");
    EXPECT_EQ(seen, (std::vector<std::string>{"first saw busy", "second saw busy", "first again"}));
}

TEST(KeyValueObservation, ExplicitAnnouncementAndCompletionReportTheValuesGiven) {
    Gauge gauge;
    KeyValueObserver observer;
    std::vector<std::string> seen;
    observer.observe(gauge, "level", [&](const KeyValueChange& change) { seen.push_back(describe(change)); });

    // will_change records the old value 0. The direct write to level bypasses assign, so only
    // did_change reports, pairing 0 with 9.
    gauge.observable().will_change("level", Value(gauge.level));
    gauge.level = 9;
    EXPECT_TRUE(seen.empty()) << "the announcement alone tells nobody";
    gauge.observable().did_change("level", Value(gauge.level));
    EXPECT_EQ(seen, (std::vector<std::string>{"level:0->9"}));
}

TEST(KeyValueObservation, AChangeMadeByAnObserverIsReportedInsideTheOuterOne) {
    Gauge gauge;
    KeyValueObserver observer;
    std::vector<std::string> seen;
    observer.observe(gauge, "level", [&](const KeyValueChange& change) {
        seen.push_back(describe(change));
        // Storing 1 triggers a nested set_level(0) from inside the callback, and its report is
        // made before the outer assign returns.
        if (change.new_value == Value(1)) gauge.set_level(0);  // clamp back
    });

    gauge.set_level(1);
    // The nested change's old value is 1, the value the outer store had just written.
    EXPECT_EQ(seen, (std::vector<std::string>{"level:0->1", "level:1->0"}));
    EXPECT_EQ(gauge.level, 0);
    gauge.set_level(2);
    EXPECT_EQ(seen.back(), "level:0->2") << "no announcement is left over from the nested change";
}

TEST(KeyValueObservation, MisuseIsRefused) {
    Gauge gauge;
    KeyValueObserver observer;
    // hidden is not a declared key, so observing it and announcing it both throw invalid_argument.
    EXPECT_THROW(observer.observe(gauge, "hidden", [](const KeyValueChange&) {}), std::invalid_argument);
    EXPECT_THROW(gauge.observable().will_change("hidden", Value(0)), std::invalid_argument);
    // did_change for level without a preceding will_change breaks the required order and throws
    // logic_error.
    EXPECT_THROW(gauge.observable().did_change("level", Value(1)), std::logic_error);
    // The refused observe leaves no observation behind on the observer.
    EXPECT_EQ(observer.observation_count(), 0u);
}

// A key nobody observes is only stored; an undeclared key is refused either way.
TEST(KeyValueObservation, AssignmentsWithoutObserversStoreAndStillRefuseUndeclaredKeys) {
    Gauge gauge;
    gauge.set_level(3);
    EXPECT_EQ(gauge.level, 3);
    EXPECT_FALSE(gauge.observable().has_observers("level"));
    // The loop runs once without and once with an observer of level, and the undeclared key must
    // be refused both times.
    for (bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "observed" : "not observed");
        KeyValueObserver observer;
        if (observed) observer.observe(gauge, "level", [](const KeyValueChange&) {});
        EXPECT_EQ(gauge.observable().has_observers("level"), observed);
        EXPECT_THROW(gauge.observable().assign("hidden", gauge.hidden, 5), std::invalid_argument);
        // The refused assign leaves the field at its old value.
        EXPECT_EQ(gauge.hidden, 0);
    }
    // Stores made while nobody listened leave no announcement behind: a later
    // observer hears the true old value.
    gauge.set_level(4);
    std::vector<std::string> seen;
    KeyValueObserver observer;
    observer.observe(gauge, "level", [&](const KeyValueChange& c) { seen.push_back(describe(c)); });
    gauge.set_level(5);
    // The store of 4 was made with no observer present, yet the observer registered afterwards
    // sees 4 as the old value.
    EXPECT_EQ(seen, (std::vector<std::string>{"level:4->5"}));
}

// A key found once by its text is the same key: assignments through either
// are reported alike, under the key's text.
TEST(KeyValueObservation, AKeyFoundOnceActsAsItsText) {
    Gauge gauge;
    // key returns a handle for a declared name and throws for an undeclared one; below, the handle
    // and the text are used interchangeably.
    const auto level = gauge.observable().key("level");
    EXPECT_THROW(gauge.observable().key("hidden"), std::invalid_argument);
    EXPECT_FALSE(gauge.observable().has_observers(level));
    gauge.observable().assign(level, gauge.level, 1);
    EXPECT_EQ(gauge.level, 1);

    KeyValueObserver observer;
    std::vector<std::string> seen;
    observer.observe(gauge, "level", [&](const KeyValueChange& c) { seen.push_back(describe(c)); });
    EXPECT_TRUE(gauge.observable().has_observers(level));
    EXPECT_FALSE(gauge.observable().has_observers(gauge.observable().key("label")));
    gauge.observable().assign(level, gauge.level, 2);
    gauge.set_level(3);
    gauge.observable().will_change(level, Value(gauge.level));
    gauge.level = 4;
    gauge.observable().did_change("level", Value(gauge.level));
    // The three changes mix handle and text: assign by handle, set_level by text, and will_change
    // by handle paired with did_change by text. All three report under level.
    EXPECT_EQ(seen, (std::vector<std::string>{"level:1->2", "level:2->3", "level:3->4"}));
}

TEST(KeyValueObservation, UnobserveAllRemovesEveryObservationOfThatObserverOnly) {
    Gauge gauge;
    KeyValueObserver leaving;
    KeyValueObserver staying;
    std::vector<std::string> seen;
    leaving.observe(gauge, "level", [&](const KeyValueChange&) { seen.push_back("leaving level"); });
    leaving.observe(gauge, "label", [&](const KeyValueChange&) { seen.push_back("leaving label"); });
    staying.observe(gauge, "level", [&](const KeyValueChange&) { seen.push_back("staying level"); });
    EXPECT_EQ(gauge.observable().observer_count("level"), 2u);

    // unobserve_all drops both of leaving's observations, which leaves one observer of level and
    // none of label.
    leaving.unobserve_all();
    EXPECT_EQ(leaving.observation_count(), 0u);
    EXPECT_EQ(gauge.observable().observer_count("level"), 1u);
    EXPECT_EQ(gauge.observable().observer_count("label"), 0u);
    gauge.set_level(1);
    gauge.set_label("x");
    EXPECT_EQ(seen, (std::vector<std::string>{"staying level"}));

    leaving.unobserve_all();  // again: nothing left to remove
    // After unobserve_all the same observer can register again and is called as usual.
    leaving.observe(gauge, "label", [&](const KeyValueChange&) { seen.push_back("back on label"); });
    gauge.set_label("y");
    EXPECT_EQ(seen.back(), "back on label");
}

TEST(KeyValueObservation, ADestroyedObserverIsNeverCalled) {
    Gauge gauge;
    int calls = 0;
    {
        KeyValueObserver observer;
        observer.observe(gauge, "level", [&](const KeyValueChange&) { ++calls; });
        gauge.set_level(1);
    }
    // Destroying the observer removed its observation from the observable, so the store of 2 is
    // not reported.
    EXPECT_EQ(gauge.observable().observer_count("level"), 0u);
    gauge.set_level(2);
    EXPECT_EQ(calls, 1);
}

TEST(KeyValueObservation, AnObservableDestroyedFirstIsForgottenSafely) {
    KeyValueObserver observer;
    auto gauge = std::make_unique<Gauge>();
    observer.observe(*gauge, "level", [](const KeyValueChange&) {});
    // The observable goes first. The observer still counts its observation, and unobserve_all is
    // expected to drop it afterwards.
    gauge.reset();
    EXPECT_EQ(observer.observation_count(), 1u);
    observer.unobserve_all();
    EXPECT_EQ(observer.observation_count(), 0u);
}

// Re-entrancy during one notification, with three observers of "level".
struct ReentrancyCase {
    const char* name;
    // What the middle observer does when it is called.
    enum class Action { unobserve_self, destroy_self, destroy_last, add_observer, destroy_observable } action;
    // The callbacks that run, in order, during the first and the second set_level.
    std::vector<std::string> first_notification;
    std::vector<std::string> second_notification;
    // Observations of "level" once the first notification has ended.
    std::size_t observers_after;
    // Whether the middle observer's callbacks are gone by then.
    bool middle_released;
};

// Lets gtest print a case by its name in test output.
void PrintTo(const ReentrancyCase& c, std::ostream* os) {
    *os << c.name;
}

class KeyValueReentrancy : public ::testing::TestWithParam<ReentrancyCase> {};

TEST_P(KeyValueReentrancy, ObserversMayChangeTheObservationsWhileTheyRun) {
    const auto& param = GetParam();
    auto gauge = std::make_unique<Gauge>();
    std::vector<std::string> seen;
    auto first = std::make_unique<KeyValueObserver>();
    auto middle = std::make_unique<KeyValueObserver>();
    auto last = std::make_unique<KeyValueObserver>();
    KeyValueObserver added;

    first->observe(*gauge, "level", [&](const KeyValueChange&) { seen.push_back("first"); });
    // Held by the middle observer's callbacks.
    auto token = std::make_shared<int>(0);
    // Both middle callbacks capture token, so its use count falls back to 1 only once both
    // callbacks are destroyed; middle_released checks exactly that.
    middle->observe(*gauge, "level", [&, token](const KeyValueChange&) {
        seen.push_back("middle");
        switch (param.action) {
            case ReentrancyCase::Action::unobserve_self:
                // Removes both middle callbacks while the first of them is running; the table
                // expects middle again to be skipped and last still to run.
                middle->unobserve_all();
                break;
            case ReentrancyCase::Action::destroy_self:
                middle.reset();
                break;
            case ReentrancyCase::Action::destroy_last:
                last.reset();
                break;
            case ReentrancyCase::Action::add_observer:
                // Only the first notification adds, so added appears once, at the end, in the
                // second notification.
                if (added.observation_count() == 0)
                    added.observe(*gauge, "level", [&](const KeyValueChange&) { seen.push_back("added"); });
                break;
            case ReentrancyCase::Action::destroy_observable:
                // Destroys the observable mid-notification; the expected first log still holds all
                // four callbacks.
                gauge.reset();
                break;
        }
    });
    middle->observe(*gauge, "level", [&, token](const KeyValueChange&) { seen.push_back("middle again"); });
    last->observe(*gauge, "level", [&](const KeyValueChange&) { seen.push_back("last"); });

    gauge->set_level(1);
    EXPECT_EQ(seen, param.first_notification);
    // After destroy_observable there is no gauge to count or to set, so that case's second
    // notification is empty.
    if (gauge) {
        EXPECT_EQ(gauge->observable().observer_count("level"), param.observers_after);
    }
    EXPECT_EQ(token.use_count() == 1, param.middle_released);
    seen.clear();
    if (gauge) gauge->set_level(2);
    EXPECT_EQ(seen, param.second_notification);
}

using Action = ReentrancyCase::Action;
// Every callback in registration order. This is the first log for each action that leaves the rest
// of the notification unchanged.
const std::vector<std::string> kAll = {"first", "middle", "middle again", "last"};

// Trace destroy_last: last is removed before its turn, so the first notification stops after
// middle again, 3 observations remain and token is still shared. Trace add_observer: added joins
// while the first notification runs, so 5 observations remain and added is heard last in the
// second notification.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyValueReentrancy,
    ::testing::Values(
        ReentrancyCase{
            "unobserve_self", Action::unobserve_self, {"first", "middle", "last"}, {"first", "last"}, 2, true},
        ReentrancyCase{"destroy_self", Action::destroy_self, {"first", "middle", "last"}, {"first", "last"}, 2, true},
        ReentrancyCase{"destroy_last",
                       Action::destroy_last,
                       {"first", "middle", "middle again"},
                       {"first", "middle", "middle again"},
                       3,
                       false},
        ReentrancyCase{
            "add_observer", Action::add_observer, kAll, {"first", "middle", "middle again", "last", "added"}, 5, false},
        ReentrancyCase{"destroy_observable", Action::destroy_observable, kAll, {}, 0, false}),
    [](const ::testing::TestParamInfo<ReentrancyCase>& info) { return std::string(info.param.name); });
