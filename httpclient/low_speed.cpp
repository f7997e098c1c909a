/*
 * Moving answers true inside the current window. Once the window has passed, it answers false if
 * fewer than bytes_ were done since the window began; otherwise it starts a new window at now.
 */
#include "httpclient/low_speed.h"

LowSpeedMeter::LowSpeedMeter(long long bytes, std::uint32_t windowMs, std::uint32_t nowMs)
    : bytes_(bytes), windowMs_(windowMs), windowStart_(nowMs) {}

bool LowSpeedMeter::Moving(long long done, std::uint32_t nowMs) {
    if (bytes_ <= 0 || windowMs_ == 0) return true;
    // Unsigned differences: right across a wrap of the clock.
    if (nowMs - windowStart_ < windowMs_) return true;
    if (done - doneAtStart_ < bytes_) return false;
    windowStart_ = nowMs;
    doneAtStart_ = done;
    return true;
}
