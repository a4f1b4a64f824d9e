/*
 * Checks that LinuxProcessActivity hands out distinct tokens, counts the activities begun but not
 * yet ended, and leaves that count unchanged when a token is ended twice or was never given.
 */
#include "platform/linux/session/linux_process_activity.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(LinuxProcessActivityTest, ActivitiesAreRecordedFromBeginToEnd) {
    LinuxProcessActivity activity;
    auto first = activity.begin_activity(ProcessActivity::kUserInitiated, "Tarnwick is On");
    auto second = activity.begin_activity(ProcessActivity::kUserInitiated, "Tarnwick is On");
    EXPECT_NE(first, second);
    EXPECT_EQ(activity.running(), 2u);
    activity.end_activity(first);
    EXPECT_EQ(activity.running(), 1u);
    // Ended twice, or never begun: ignored.
    activity.end_activity(first);
    // second + 1000 is used as a token that none of the begin_activity calls here returned.
    activity.end_activity(second + 1000);
    EXPECT_EQ(activity.running(), 1u);
    activity.end_activity(second);
    EXPECT_EQ(activity.running(), 0u);
}

}  // namespace
}  // namespace platform
