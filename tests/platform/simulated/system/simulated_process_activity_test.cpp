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
    activities.end_activity(token + 100);
    EXPECT_EQ(activities.running_count(), 1u);
    activities.end_activity(token);
    activities.end_activity(token);
    EXPECT_EQ(activities.running_count(), 0u);
}

}  // namespace
