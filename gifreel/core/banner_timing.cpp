#include "gifreel/core/banner_timing.h"

namespace banner {

long RemainingInterval(long intervalMs, std::int64_t switchedAt, std::int64_t now) {
    if (intervalMs <= 0) return 0;
    if (now <= switchedAt) return intervalMs;
    // Unsigned, so that even readings of opposite extremes cannot overflow.
    const std::uint64_t elapsed = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(switchedAt);
    if (elapsed > static_cast<std::uint64_t>(intervalMs) / 1000) return 0;
    return intervalMs - static_cast<long>(elapsed) * 1000;
}

}  // namespace banner
