// Rotation arithmetic of the banner control. Portable: no windows.h here.
#pragma once
#include <cstdint>

namespace banner {

// Milliseconds left of the rotation interval when a pause begins, from the
// whole-second clock readings at the last banner switch and now. Worked out
// from their difference, so no reading is ever multiplied, and clamped to
// 0..interval: a clock stepped back gives the whole interval, never a wait of
// however far it stepped.
long RemainingInterval(long intervalMs, std::int64_t switchedAt, std::int64_t now);

}  // namespace banner
