// The low-speed limit of a body transfer, as curl has it: a transfer that
// moves fewer than `bytes` in a window of `windowMs` is given up, so a server
// that trickles a byte at a time cannot hold a download for ever, while a
// slow but moving link never trips it. Plain C++; the clock is the caller's
// (milliseconds that may wrap, as GetTickCount's do).
#pragma once
#include <cstdint>

class LowSpeedMeter {
public:
    // A limit of 0 bytes or a window of 0 ms is no limit.
    LowSpeedMeter(long long bytes, std::uint32_t windowMs, std::uint32_t nowMs);

    // False when the window that has just closed moved too few bytes; done is
    // the running byte count of the transfer.
    bool Moving(long long done, std::uint32_t nowMs);

private:
    long long bytes_;
    std::uint32_t windowMs_;
    std::uint32_t windowStart_;
    long long doneAtStart_ = 0;
};
