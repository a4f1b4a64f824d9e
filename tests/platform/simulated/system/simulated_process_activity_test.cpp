/*
 * Tests the simulated process-activity record. begin_activity returns a token and appends a record
 * with its options and reason, end_activity marks the matching record ended, and running_count
 * counts the activities not ended. Records are bounded by kCapacity and the oldest goes first, yet
 * an activity whose record was dropped still counts as running.
 */
#include "platform/simulated/system/simulated_process_activity.h"

#include <gtest/gtest.h>

namespace {

using platform::ProcessActivity;
using platform::SimulatedProcessActivity;

TEST(SimulatedProcessActivityTest, RecordsEachActivityWithItsOptionsAndReasonUntilItEnds) {
    SimulatedProcessActivity activities;
    auto first = activities.begin_activity(ProcessActivity::kUserInitiated, "Tarnwick");
    auto second = activities.begin_activity(1, "other");
    EXPECT_NE(first, second);
    EXPECT_EQ(activities.running_count(), 2u);
    ASSERT_EQ(activities.activities().size(), 2u);
    // The record holds the options value that kUserInitiated carries.
    EXPECT_EQ(activities.activities()[0].options, 16777215u);
    EXPECT_EQ(activities.activities()[0].reason, "Tarnwick");

    activities.end_activity(first);
    EXPECT_TRUE(activities.activities()[0].ended);
    EXPECT_FALSE(activities.activities()[1].ended);
    EXPECT_EQ(activities.running_count(), 1u);
}

TEST(SimulatedProcessActivityTest, EndingATokenThatIsNotRunningChangesNothing) {
    SimulatedProcessActivity activities;
    auto token = activities.begin_activity(ProcessActivity::kUserInitiated, "Tarnwick");
    // An unknown token and a repeated end of the same token are ignored, so the count drops only
    // once.
    activities.end_activity(token + 100);
    EXPECT_EQ(activities.running_count(), 1u);
    activities.end_activity(token);
    activities.end_activity(token);
    EXPECT_EQ(activities.running_count(), 0u);
}

TEST(SimulatedProcessActivityTest, KeepsTheNewestRecordsOnlyButEveryRunningActivity) {
    SimulatedProcessActivity activities;
    auto oldest = activities.begin_activity(ProcessActivity::kUserInitiated, "still running");
    for (std::size_t i = 0; i < SimulatedProcessActivity::kCapacity; ++i) {
        activities.end_activity(activities.begin_activity(1, "cycle"));
    }
    EXPECT_EQ(activities.activities().size(), SimulatedProcessActivity::kCapacity);
    // Each begin here takes the next token, so oldest + 1 is the first cycle record; ending the
    // evicted activity still brings the count to zero.
    EXPECT_EQ(activities.activities().front().token, oldest + 1);  // its record made room
    EXPECT_EQ(activities.running_count(), 1u);
    activities.end_activity(oldest);
    EXPECT_EQ(activities.running_count(), 0u);
}

}  // namespace
