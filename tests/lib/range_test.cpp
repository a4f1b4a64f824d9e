/*
 * Tests IntRange's _closest_value_to, which clamps a value into an inclusive range: a value inside
 * comes back unchanged and one outside gets the nearer end.
 */
#include "lib/range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(RangeTest, ClosestValueIsTheValueOrTheNearerEnd) {
    // Both ends are inclusive: 5 and 99 map to themselves, 4 gives 5 and 100 gives 99, and the
    // int64 extremes clamp as well.
    const IntRange range{5, 99};
    const struct {
        std::int64_t value;
        std::int64_t expected;
    } cases[] = {{3, 5},
                 {4, 5},
                 {5, 5},
                 {6, 6},
                 {50, 50},
                 {98, 98},
                 {99, 99},
                 {100, 99},
                 {120, 99},
                 {-1000, 5},
                 {std::numeric_limits<std::int64_t>::min(), 5},
                 {std::numeric_limits<std::int64_t>::max(), 99}};
    for (const auto& c : cases) {
        EXPECT_EQ(range._closest_value_to(c.value), c.expected) << c.value;
    }
}

TEST(RangeTest, SingleValueRange) {
    constexpr IntRange range{7, 7};
    // static_assert shows the method is usable in a constant expression.
    static_assert(range._closest_value_to(0) == 7);
    EXPECT_EQ(range._closest_value_to(7), 7);
    // With both ends equal, every value gives 7.
    EXPECT_EQ(range._closest_value_to(8), 7);
}

}  // namespace
