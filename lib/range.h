#pragma once

#include <cstdint>

// An inclusive range of integers, min..max.
struct IntRange {
    std::int64_t min;
    std::int64_t max;

    // The value itself when it lies in the range, else the nearer end.
    constexpr std::int64_t _closest_value_to(std::int64_t value) const {
        if (min <= value && value <= max) return value;
        if (value > max) return max;
        return min;
    }
};
