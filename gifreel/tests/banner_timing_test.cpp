#include "gifreel/core/banner_timing.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

TEST(BannerTiming, RemainingIntervalComesFromTheDifferenceAndIsClamped) {
    const std::int64_t y2038 = 0x7FFFFFFF;  // the last second a signed 32-bit time holds
    const struct {
        long interval;
        std::int64_t switchedAt, now;
        long expected;
    } cases[] = {
        {7000, 1700000000, 1700000000, 7000},
        {7000, 1700000000, 1700000003, 4000},
        {7500, 1700000000, 1700000007, 500},
        {7000, 1700000000, 1700000007, 0},
        {7000, 1700000000, 1700003600, 0},        // a long pause: resume at once
        {7000, 1700000000, 1699996400, 7000},     // clock stepped back an hour: no hour-long stall
        {7000, y2038, y2038 + 2, 5000},           // across 2038
        {7000, INT64_MIN, INT64_MAX, 0},          // readings of opposite extremes
        {7000, INT64_MAX, INT64_MIN, 7000},
        {LONG_MAX, 0, 1, LONG_MAX - 1000},
        {0, 1700000000, 1700000000, 0},
        {-5, 1700000000, 1699999000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, banner::RemainingInterval(c.interval, c.switchedAt, c.now))
            << c.interval << " " << c.switchedAt << " " << c.now;
}

}  // namespace
