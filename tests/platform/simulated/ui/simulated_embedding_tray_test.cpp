/*
 * Tests the simulated embedding tray's presence flag: watch returns a token, a watcher hears only
 * real changes of presence, and resetting the token removes the watcher while presence still
 * changes.
 */
#include "platform/simulated/ui/simulated_embedding_tray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SimulatedEmbeddingTray, WatchersHearEachChangeOnceWhileTheirTokenLives) {
    platform::SimulatedEmbeddingTray tray;
    EXPECT_FALSE(tray.present());
    std::vector<bool> heard;
    auto token = tray.watch([&](bool present) { heard.push_back(present); });
    EXPECT_EQ(tray.watcher_count(), 1u);

    tray.set_present(true);
    tray.set_present(true);  // no change: nothing told
    EXPECT_TRUE(tray.present());
    tray.set_present(false);
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));

    token.reset();
    EXPECT_EQ(tray.watcher_count(), 0u);
    tray.set_present(true);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_TRUE(tray.present());
}

}  // namespace
