#include "httpclient/low_speed.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// At most 100 bytes must move in every 1000 ms.
TEST(LowSpeedMeter, EachWindowMustCarryTheLimit) {
    const struct {
        const char* name;
        std::uint32_t start;  // clock at the start; near the wrap in one row
    } clocks[] = {{"plain clock", 5000}, {"clock about to wrap", UINT32_MAX - 500}};
    for (const auto& c : clocks) {
        LowSpeedMeter meter(100, 1000, c.start);
        // Inside a window nothing is judged, however little moved.
        EXPECT_TRUE(meter.Moving(0, c.start + 999)) << c.name;
        // The window closes with exactly the limit: a new window begins.
        EXPECT_TRUE(meter.Moving(100, c.start + 1000)) << c.name;
        // The next one carries 99 bytes: too slow.
        EXPECT_TRUE(meter.Moving(199, c.start + 1500)) << c.name;
        EXPECT_FALSE(meter.Moving(199, c.start + 2000)) << c.name;
    }
}

TEST(LowSpeedMeter, NoLimitNeverTrips) {
    for (const auto& limit : {std::pair<long long, std::uint32_t>{0, 1000}, {100, 0}}) {
        LowSpeedMeter meter(limit.first, limit.second, 0);
        EXPECT_TRUE(meter.Moving(0, 3600000));
    }
}

}  // namespace
