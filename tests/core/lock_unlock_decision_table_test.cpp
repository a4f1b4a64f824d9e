// Every row of the decision machine's table: taken when its guard allows it,
// refused (and logged) when its guard does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <utility>

#include "lib/described_callable.h"
#include "lib/state_machine/transition.h"
#include "tests/core/decision_maker_fixture.h"

namespace {

using namespace platform::literals;

// Each trigger maps to one fixture action in fire(), one logged phrase in description() and one
// filing key in filed_under().
enum class Trigger { low_signal, high_signal, high_timeout, low_timeout, screen_locked, screen_unlocked, after, click };
// The side effect a row must produce, checked against the lock, wake and window counters.
enum class Effect { none, lock, unlock, notify, countdown, cancel_countdown };

// A configuration key and the boolean written to it through Configuration::_set.
struct Setting {
    const char* key;
    bool value;
};

// One transition of the table. number names the test instance and selects the special cases 22 and
// 23. seconds matters only for Trigger::after. A null guard or action means the transition has
// none.
struct Row {
    int number;
    const char* from;
    std::vector<Setting> before;  // settings written before driving to `from`
    std::vector<Setting> after;   // settings written once in `from`
    Trigger trigger;
    double seconds;
    const char* to;
    Effect effect;
    const char* text;   // the notification text of Effect::notify
    const char* guard;  // descriptions, as the state diagram shows them
    const char* action;
};

// Gives gtest a readable label such as "row 5 prelocked -> locking".
void PrintTo(const Row& row, std::ostream* out) {
    *out << "row " << row.number << " " << row.from << " -> " << row.to;
}

// Applies the settings in the order listed.
void write(const std::vector<Setting>& settings) {
    for (const auto& setting : settings) Configuration::_set(setting.key, setting.value);
}

// Texts the notify rows expect to see in the shown window.
const char* kFailedToLock = "Tarnwick failed to lock your computer";
const char* kForceUnlocked = "Tarnwick force unlocked your computer";
const char* kFailedToUnlock = "Tarnwick failed to unlock your computer";

// clang-format off
const std::vector<Row> kRows = {
    {1, "unlocked", {}, {}, Trigger::low_signal, 0, "prelocked", Effect::none, nullptr, "is_lock_on_signal", nullptr},
    {2, "unlocked", {{"lock_on_timeout", true}}, {}, Trigger::high_timeout, 0, "locking", Effect::lock, nullptr, "is_lock_on_timeout", "LockScreen"},
    {3, "unlocked", {}, {}, Trigger::screen_locked, 0, "user_locked", Effect::none, nullptr, nullptr, nullptr},
    {4, "prelocked", {}, {}, Trigger::high_signal, 0, "unlocked", Effect::none, nullptr, nullptr, nullptr},
    {5, "prelocked", {}, {}, Trigger::after, 2, "locking", Effect::lock, nullptr, nullptr, "LockScreen"},
    {6, "prelocked", {}, {}, Trigger::screen_locked, 0, "user_locked", Effect::none, nullptr, nullptr, nullptr},
    {7, "locking", {}, {}, Trigger::screen_locked, 0, "locked", Effect::none, nullptr, nullptr, nullptr},
    {8, "locking", {}, {}, Trigger::after, 10, "died", Effect::notify, kFailedToLock, nullptr, "NFFailedToLock"},
    {9, "user_locked", {}, {}, Trigger::after, 2, "locked", Effect::none, nullptr, nullptr, nullptr},
    {10, "user_locked", {{"unlock_on_signal", true}}, {}, Trigger::high_signal, 0, "force_unlocking", Effect::unlock, nullptr, "is_unlock_on_signal", "ForceUnlock"},
    {11, "force_unlocking", {}, {}, Trigger::screen_unlocked, 0, "unlocked", Effect::notify, kForceUnlocked, nullptr, "NFForceUnlock"},
    {12, "force_unlocking", {}, {}, Trigger::after, 10, "force_unlock_failed", Effect::none, nullptr, nullptr, nullptr},
    {13, "force_unlock_failed", {}, {}, Trigger::screen_unlocked, 0, "died", Effect::notify, kFailedToUnlock, nullptr, "NFFailedToUnlock"},
    {14, "locked", {}, {}, Trigger::screen_unlocked, 0, "user_unlocked", Effect::none, nullptr, nullptr, nullptr},
    {15, "locked", {}, {{"unlock_on_signal", true}}, Trigger::high_signal, 0, "unlocking", Effect::unlock, nullptr, "is_unlock_on_signal", "UnlockScreen"},
    {16, "unlocking", {}, {}, Trigger::screen_unlocked, 0, "unlocked", Effect::none, nullptr, nullptr, nullptr},
    {17, "unlocking", {}, {}, Trigger::after, 10, "unlock_failed", Effect::none, nullptr, nullptr, nullptr},
    {18, "unlock_failed", {}, {}, Trigger::screen_unlocked, 0, "died", Effect::notify, kFailedToUnlock, nullptr, "NFFiledToUnlock"},
    {19, "user_unlocked", {}, {}, Trigger::after, 2, "unlocked", Effect::none, nullptr, nullptr, nullptr},
    {20, "user_unlocked", {}, {{"lock_on_timeout", true}}, Trigger::high_timeout, 0, "delayed_force_locking", Effect::countdown, nullptr, "is_lock_on_timeout", "NFForceLock"},
    {21, "user_unlocked", {}, {}, Trigger::low_signal, 0, "delayed_force_locking", Effect::countdown, nullptr, "is_lock_on_signal", "NFForceLock"},
    {22, "delayed_force_locking", {}, {}, Trigger::after, 10, "locking", Effect::lock, nullptr, nullptr, "LockScreen"},
    {23, "delayed_force_locking", {}, {}, Trigger::click, 0, "died", Effect::none, nullptr, nullptr, nullptr},
    {24, "delayed_force_locking", {}, {{"lock_on_signal", false}}, Trigger::low_timeout, 0, "delayed_lock_cancelled", Effect::cancel_countdown, nullptr, "can_cancel_delayed_notification_on_low_timeout", "CancelNF"},
    {25, "delayed_force_locking", {}, {}, Trigger::high_signal, 0, "delayed_lock_cancelled", Effect::cancel_countdown, nullptr, "is_lock_on_signal", "CancelNF"},
    {26, "delayed_lock_cancelled", {}, {}, Trigger::screen_locked, 0, "user_locked", Effect::none, nullptr, nullptr, nullptr},
    {27, "delayed_lock_cancelled", {}, {}, Trigger::screen_unlocked, 0, "user_unlocked", Effect::none, nullptr, nullptr, nullptr},
    {28, "delayed_lock_cancelled", {}, {}, Trigger::after, 5, "unlocked", Effect::none, nullptr, nullptr, nullptr},
};
// clang-format on

// Fires a trigger of the table in the current state.
class TriggerTest : public DecisionMakerTest {
protected:
    // Low signal is 10 and high signal is 50. Silence of 16 is over the default maximum of 15, and
    // 0 is under it. from is used only by Trigger::after; a failed ASSERT here ends only this
    // helper, not the calling test.
    void fire(Trigger trigger, double seconds = 0, const std::string& from = {}) {
        switch (trigger) {
            case Trigger::low_signal:
                signal(10);
                break;
            case Trigger::high_signal:
                signal(50);
                break;
            case Trigger::high_timeout:
                silence(16);
                break;
            case Trigger::low_timeout:
                silence(0);
                break;
            case Trigger::screen_locked:
                screen_locked();
                break;
            case Trigger::screen_unlocked:
                screen_unlocked();
                break;
            case Trigger::after:
                // Not a moment early.
                advance(seconds - 0.01);
                // The row must not fire 0.01 seconds before its time.
                ASSERT_EQ(state(), from);
                advance(0.01);
                break;
            case Trigger::click:
                ASSERT_TRUE(windows->newest_shown_window()->click());
                break;
        }
    }
};

class DecisionTableTest : public TriggerTest, public ::testing::WithParamInterface<Row> {
protected:
    // Builds the part of the log line after the target state. For row 5 it gives "after 2 seconds
    // of prelocked (timeout)", so the expected line is "State machine locking after 2 seconds of
    // prelocked (timeout).".
    static std::string description(const Row& row) {
        switch (row.trigger) {
            case Trigger::low_signal:
                return "after low_signal";
            case Trigger::high_signal:
                return "after high_signal";
            case Trigger::high_timeout:
                return "after high_timeout";
            case Trigger::low_timeout:
                return "after low_timeout";
            case Trigger::screen_locked:
                return "after getting a com.apple.screenIsLocked";
            case Trigger::screen_unlocked:
                return "after getting a com.apple.screenIsUnlocked";
            case Trigger::after:
                return "after " + std::to_string(static_cast<int>(row.seconds)) + " seconds of " + row.from +
                       " (timeout)";
            case Trigger::click:
                return "after clicked_notification";
        }
        // Reached only for a value outside the enum.
        return {};
    }
};

TEST_P(DecisionTableTest, TakesTheRow) {
    const Row& row = GetParam();
    // The before settings are in place when the maker is made and while go_to drives to from; the
    // after settings change only the guard of the row under test.
    write(row.before);
    make();
    go_to(row.from);
    write(row.after);
    // Counters are sampled after reaching from, so only the trigger's own effects are compared.
    auto locks = lock_requests();
    auto wakes = display_wakes();
    windows_seen.clear();
    int switch_offs_before = switch_offs;

    fire(row.trigger, row.seconds, row.from);

    EXPECT_EQ(state(), row.to);
    EXPECT_TRUE(logged("State machine " + std::string(row.to) + " " + description(row) + "."));
    EXPECT_EQ(lock_requests() - locks, row.effect == Effect::lock ? 1u : 0u);
    EXPECT_EQ(display_wakes() - wakes, row.effect == Effect::unlock ? 1u : 0u);
    // The countdown window opens showing 10 seconds.
    std::string countdown = std::string(kCountdownText) + "\n10";
    switch (row.effect) {
        case Effect::notify:
            EXPECT_EQ(windows_seen, std::vector<std::string>{"shown " + std::string(row.text)});
            break;
        case Effect::countdown:
            EXPECT_EQ(windows_seen, std::vector<std::string>{"shown " + countdown});
            ASSERT_TRUE(maker->delayed_notification_id().has_value());
            // The maker keeps the id of the countdown notification it posted last.
            EXPECT_EQ(UserNotificationCenter::shared().notifications().back()->id(), *maker->delayed_notification_id());
            break;
        case Effect::cancel_countdown:
            EXPECT_EQ(windows_seen, std::vector<std::string>{"cancelled " + countdown});
            // Cancelling the countdown removes its posted notification, leaving none.
            EXPECT_TRUE(UserNotificationCenter::shared().notifications().empty());
            break;
        default:
            // Rows 22 and 23 have no effect of their own, yet both close the countdown window: row
            // 22 at 0 seconds, row 23 at the full count.
            if (row.number == 22) {
                // The countdown's tenth second comes with the lock.
                EXPECT_EQ(windows_seen, std::vector<std::string>{"cancelled " + std::string(kCountdownText) + "\n0"});
            } else if (row.number == 23) {
                EXPECT_EQ(windows_seen, std::vector<std::string>{"cancelled " + countdown});
            } else {
                EXPECT_TRUE(windows_seen.empty());
            }
            break;
    }
    // Every row into died switches off exactly once; no other row switches off.
    EXPECT_EQ(switch_offs - switch_offs_before, std::string(row.to) == "died" ? 1 : 0);
    EXPECT_TRUE(reported_exceptions().empty());
}

// Instances are named Row1 to Row28 after each row's number.
INSTANTIATE_TEST_SUITE_P(AllRows, DecisionTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return "Row" + std::to_string(info.param.number);
                         });

// How each row's trigger is filed in its state: the trigger key and value.
std::pair<std::string, platform::Value> filed_under(const Row& row) {
    switch (row.trigger) {
        case Trigger::low_signal:
            return {"on", platform::Value(platform::Symbol("low_signal"))};
        case Trigger::high_signal:
            return {"on", platform::Value(platform::Symbol("high_signal"))};
        case Trigger::high_timeout:
            return {"on", platform::Value(platform::Symbol("high_timeout"))};
        case Trigger::low_timeout:
            return {"on", platform::Value(platform::Symbol("low_timeout"))};
        case Trigger::click:
            return {"on", platform::Value(platform::Symbol("clicked_notification"))};
        case Trigger::screen_locked:
            return {"on_drb_notification", platform::Value(LockUnlockDecisionMaker::SCREEN_LOCKED_NOTIFICATION)};
        case Trigger::screen_unlocked:
            return {"on_drb_notification", platform::Value(LockUnlockDecisionMaker::SCREEN_UNLOCKED_NOTIFICATION)};
        case Trigger::after:
            return {"after", platform::Value(static_cast<std::int64_t>(row.seconds))};
    }
    return {};
}

// The description a guard or an action carries for the state diagram; empty
// when there is none.
std::string description_of(const platform::Value& callable) {
    // None gives an empty text, matching a row with no guard or action. A callable without a
    // description gives a text no row uses, so the comparison fails.
    if (callable.is_none()) return {};
    auto described = std::dynamic_pointer_cast<const DescribedCallable>(callable.as_callable());
    return described ? described->description() : "(not described)";
}

// The machine holds each row once, under its trigger, with the guard and the
// action described as the state diagram shows them; nothing else.
TEST_F(TriggerTest, EveryRowIsDefinedOnceWithItsDescriptions) {
    make();
    auto& machine = maker->machine();
    std::map<std::string, std::size_t> rows_per_state;
    for (const Row& row : kRows) {
        SCOPED_TRACE("row " + std::to_string(row.number));
        ++rows_per_state[row.from];
        auto [key, value] = filed_under(row);
        // The transition map goes from trigger key, to trigger value, to the list of transitions
        // filed there.
        const auto* by_value = machine.state(platform::Symbol(row.from)).transition_map().find(platform::Symbol(key));
        ASSERT_NE(by_value, nullptr);
        const auto* filed = by_value->find(value);
        ASSERT_NE(filed, nullptr);
        // Exactly one transition per trigger value, so no row is defined twice.
        ASSERT_EQ(filed->size(), 1u);
        const auto& options = filed->front()->options();
        EXPECT_EQ(options.get("to"_sym), platform::Value(platform::Symbol(row.to)));
        EXPECT_EQ(description_of(options.get("if"_sym)), row.guard ? row.guard : "");
        EXPECT_EQ(description_of(options.get("action"_sym)), row.action ? row.action : "");
        if (row.action) {
            // Row 22 gives its action before its timeout; every other row
            // gives its trigger first.
            const auto& entries = options.entries();
            auto at = [&](platform::Symbol name) {
                return std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; });
            };
            // Compares positions in the option entries: only row 22 lists action before its
            // "after" key.
            EXPECT_EQ(at("action"_sym) < at(platform::Symbol(key)), row.number == 22);
        }
    }
    // Second pass: each state must hold its rows in the table's order, grouped by key.
    // user_unlocked, for example, expects row 19 under "after", then rows 20 and 21 under "on".
    for (auto* state : machine.states()) {
        std::string name = state->symbol().text();
        // No row starts from this state.
        if (name == "waiting_for_start") continue;
        // In the table's order, the rows of one trigger key together, the
        // keys in the order of their first row.
        std::vector<std::string> keys, expected, held;
        for (const Row& row : kRows) {
            auto key = filed_under(row).first;
            if (row.from == name && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        for (const auto& key : keys)
            for (const Row& row : kRows)
                if (row.from == name && filed_under(row).first == key)
                    expected.push_back(key + " " + filed_under(row).second.to_s());
        for (const auto& [key, by_value] : state->transition_map())
            for (const auto& [value, list] : by_value)
                for (std::size_t i = 0; i < list.size(); ++i) held.push_back(key.text() + " " + value.to_s());
        EXPECT_EQ(held, expected) << name;
        // Also catches transitions the table does not list.
        EXPECT_EQ(held.size(), rows_per_state[name]) << name;
    }
    // `died` has no trigger, only its entry action.
    EXPECT_EQ(machine.state("died"_sym).entry_actions().size(), 1u);
}

// Rows whose guard answers false: the machine logs the refusal and stays.
struct Refusal {
    int row;
    const char* from;
    std::vector<Setting> before;
    std::vector<Setting> after;
    Trigger trigger;
    const char* event;
};

// Labels each instance in gtest output as "row N refused".
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << "row " << refusal.row << " refused";
}

// clang-format off
const std::vector<Refusal> kRefusals = {
    {1, "unlocked", {{"lock_on_signal", false}}, {}, Trigger::low_signal, "low_signal"},
    {2, "unlocked", {}, {}, Trigger::high_timeout, "high_timeout"},
    {10, "user_locked", {}, {}, Trigger::high_signal, "high_signal"},
    {15, "locked", {}, {}, Trigger::high_signal, "high_signal"},
    {20, "user_unlocked", {}, {}, Trigger::high_timeout, "high_timeout"},
    {21, "user_unlocked", {}, {{"lock_on_signal", false}}, Trigger::low_signal, "low_signal"},
    {24, "delayed_force_locking", {}, {}, Trigger::low_timeout, "low_timeout"},
    {25, "delayed_force_locking", {}, {{"lock_on_signal", false}}, Trigger::high_signal, "high_signal"},
};
// clang-format on

class GuardRefusalTest : public TriggerTest, public ::testing::WithParamInterface<Refusal> {};

// Row 2 refuses with lock_on_timeout left at its default, while TakesTheRow turns it on, so the
// default is off.
TEST_P(GuardRefusalTest, LogsTheRefusalAndStays) {
    const Refusal& refusal = GetParam();
    write(refusal.before);
    make();
    go_to(refusal.from);
    write(refusal.after);
    auto locks = lock_requests();
    auto wakes = display_wakes();
    auto lines = system->system_log().lines().size();
    windows_seen.clear();

    // No refusal uses Trigger::after, so the default seconds and from are never used.
    fire(refusal.trigger);

    EXPECT_EQ(state(), refusal.from);
    // A refusal writes exactly one line and nothing else.
    ASSERT_EQ(system->system_log().lines().size(), lines + 1);
    EXPECT_EQ(system->system_log().lines().back(),
              "All transitions are disallowed for on:" + std::string(refusal.event) + ".");
    // A refused trigger may not lock, wake the display or show a window.
    EXPECT_EQ(lock_requests(), locks);
    EXPECT_EQ(display_wakes(), wakes);
    EXPECT_TRUE(windows_seen.empty());
}

// Named Row<n> after the row refused, in a suite of their own beside the table's instances.
INSTANTIATE_TEST_SUITE_P(GuardedRows, GuardRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return "Row" + std::to_string(info.param.row);
                         });

}  // namespace
