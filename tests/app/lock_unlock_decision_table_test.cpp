// Every row of the decision machine's table: taken when its guard allows it,
// refused (and logged) when its guard does not.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/app/decision_maker_fixture.h"

namespace {

enum class Trigger { low_signal, high_signal, high_timeout, low_timeout, screen_locked, screen_unlocked, after, click };
enum class Effect { none, lock, unlock, notify, countdown, cancel_countdown };

struct Setting {
    const char* key;
    bool value;
};

struct Row {
    int number;
    const char* from;
    std::vector<Setting> before;  // settings written before driving to `from`
    std::vector<Setting> after;   // settings written once in `from`
    Trigger trigger;
    double seconds;
    const char* to;
    Effect effect;
    const char* text;  // the notification text of Effect::notify
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << "row " << row.number << " " << row.from << " -> " << row.to;
}

void write(const std::vector<Setting>& settings) {
    for (const auto& setting : settings) Configuration::_set(setting.key, setting.value);
}

const char* kFailedToLock = "Tarnwick failed to lock your Mac";
const char* kForceUnlocked = "Tarnwick force unlocked your Mac";
const char* kFailedToUnlock = "Tarnwick failed to unlock your Mac";

// clang-format off
const std::vector<Row> kRows = {
    {1, "unlocked", {}, {}, Trigger::low_signal, 0, "prelocked", Effect::none, nullptr},
    {2, "unlocked", {{"lock_on_timeout", true}}, {}, Trigger::high_timeout, 0, "locking", Effect::lock, nullptr},
    {3, "unlocked", {}, {}, Trigger::screen_locked, 0, "user_locked", Effect::none, nullptr},
    {4, "prelocked", {}, {}, Trigger::high_signal, 0, "unlocked", Effect::none, nullptr},
    {5, "prelocked", {}, {}, Trigger::after, 2, "locking", Effect::lock, nullptr},
    {6, "prelocked", {}, {}, Trigger::screen_locked, 0, "user_locked", Effect::none, nullptr},
    {7, "locking", {}, {}, Trigger::screen_locked, 0, "locked", Effect::none, nullptr},
    {8, "locking", {}, {}, Trigger::after, 10, "died", Effect::notify, kFailedToLock},
    {9, "user_locked", {}, {}, Trigger::after, 2, "locked", Effect::none, nullptr},
    {10, "user_locked", {{"unlock_on_signal", true}}, {}, Trigger::high_signal, 0, "force_unlocking", Effect::unlock, nullptr},
    {11, "force_unlocking", {}, {}, Trigger::screen_unlocked, 0, "unlocked", Effect::notify, kForceUnlocked},
    {12, "force_unlocking", {}, {}, Trigger::after, 10, "force_unlock_failed", Effect::none, nullptr},
    {13, "force_unlock_failed", {}, {}, Trigger::screen_unlocked, 0, "died", Effect::notify, kFailedToUnlock},
    {14, "locked", {}, {}, Trigger::screen_unlocked, 0, "user_unlocked", Effect::none, nullptr},
    {15, "locked", {}, {{"unlock_on_signal", true}}, Trigger::high_signal, 0, "unlocking", Effect::unlock, nullptr},
    {16, "unlocking", {}, {}, Trigger::screen_unlocked, 0, "unlocked", Effect::none, nullptr},
    {17, "unlocking", {}, {}, Trigger::after, 10, "unlock_failed", Effect::none, nullptr},
    {18, "unlock_failed", {}, {}, Trigger::screen_unlocked, 0, "died", Effect::notify, kFailedToUnlock},
    {19, "user_unlocked", {}, {}, Trigger::after, 2, "unlocked", Effect::none, nullptr},
    {20, "user_unlocked", {}, {{"lock_on_timeout", true}}, Trigger::high_timeout, 0, "delayed_force_locking", Effect::countdown, nullptr},
    {21, "user_unlocked", {}, {}, Trigger::low_signal, 0, "delayed_force_locking", Effect::countdown, nullptr},
    {22, "delayed_force_locking", {}, {}, Trigger::after, 10, "locking", Effect::lock, nullptr},
    {23, "delayed_force_locking", {}, {}, Trigger::click, 0, "died", Effect::none, nullptr},
    {24, "delayed_force_locking", {}, {{"lock_on_signal", false}}, Trigger::low_timeout, 0, "delayed_lock_cancelled", Effect::cancel_countdown, nullptr},
    {25, "delayed_force_locking", {}, {}, Trigger::high_signal, 0, "delayed_lock_cancelled", Effect::cancel_countdown, nullptr},
    {26, "delayed_lock_cancelled", {}, {}, Trigger::screen_locked, 0, "user_locked", Effect::none, nullptr},
    {27, "delayed_lock_cancelled", {}, {}, Trigger::screen_unlocked, 0, "user_unlocked", Effect::none, nullptr},
    {28, "delayed_lock_cancelled", {}, {}, Trigger::after, 5, "unlocked", Effect::none, nullptr},
};
// clang-format on

// Fires a trigger of the table in the current state.
class TriggerTest : public DecisionMakerTest {
protected:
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
        return {};
    }
};

TEST_P(DecisionTableTest, TakesTheRow) {
    const Row& row = GetParam();
    write(row.before);
    make();
    go_to(row.from);
    write(row.after);
    auto locks = lock_requests();
    auto wakes = display_wakes();
    windows_seen.clear();
    int switch_offs_before = switch_offs;

    fire(row.trigger, row.seconds, row.from);

    EXPECT_EQ(state(), row.to);
    EXPECT_TRUE(logged("State machine " + std::string(row.to) + " " + description(row) + "."));
    EXPECT_EQ(lock_requests() - locks, row.effect == Effect::lock ? 1u : 0u);
    EXPECT_EQ(display_wakes() - wakes, row.effect == Effect::unlock ? 1u : 0u);
    std::string countdown = std::string(kCountdownText) + "\n10";
    switch (row.effect) {
        case Effect::notify:
            EXPECT_EQ(windows_seen, std::vector<std::string>{"shown " + std::string(row.text)});
            break;
        case Effect::countdown:
            EXPECT_EQ(windows_seen, std::vector<std::string>{"shown " + countdown});
            ASSERT_TRUE(maker->delayed_notification_id().has_value());
            EXPECT_EQ(UserNotificationCenter::shared().notifications().back()->id(), *maker->delayed_notification_id());
            break;
        case Effect::cancel_countdown:
            EXPECT_EQ(windows_seen, std::vector<std::string>{"cancelled " + countdown});
            EXPECT_TRUE(UserNotificationCenter::shared().notifications().empty());
            break;
        default:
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
    EXPECT_EQ(switch_offs - switch_offs_before, std::string(row.to) == "died" ? 1 : 0);
    EXPECT_TRUE(reported_exceptions().empty());
}

INSTANTIATE_TEST_SUITE_P(AllRows, DecisionTableTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return "Row" + std::to_string(info.param.number);
                         });

// Rows whose guard answers false: the machine logs the refusal and stays.
struct Refusal {
    int row;
    const char* from;
    std::vector<Setting> before;
    std::vector<Setting> after;
    Trigger trigger;
    const char* event;
};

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

    fire(refusal.trigger);

    EXPECT_EQ(state(), refusal.from);
    ASSERT_EQ(system->system_log().lines().size(), lines + 1);
    EXPECT_EQ(system->system_log().lines().back(),
              "All transitions are disallowed for on:" + std::string(refusal.event) + ".");
    EXPECT_EQ(lock_requests(), locks);
    EXPECT_EQ(display_wakes(), wakes);
    EXPECT_TRUE(windows_seen.empty());
}

INSTANTIATE_TEST_SUITE_P(GuardedRows, GuardRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return "Row" + std::to_string(info.param.row);
                         });

}  // namespace
