#include "common/size_text.h"

#include <cstdio>

namespace km {

std::string FormatSize(std::uint64_t n, const SizeUnits& units) {
    std::uint64_t v = n;
    int k = 0;
    while ((v >> 32) != 0 && k < 3) {
        v >>= 10;
        ++k;
    }
    while (k < 3 && v >= 65536) {
        v >>= 10;
        ++k;
    }
    // The value stays whole here: cut to 16 bits it would read 0.0 GB from 64 TB on.
    int unitPower = 0;
    const std::string* unit = &units.bytes;
    if (n > 1073741824ull) {
        unitPower = 3;
        unit = &units.gigabytes;
    } else if (n > 1048576ull) {
        unitPower = 2;
        unit = &units.megabytes;
    } else if (n > 1024ull) {
        unitPower = 1;
        unit = &units.kilobytes;
    }
    // Single precision, rounded through memory: x87 code would otherwise
    // keep more digits than the same figure shows elsewhere.
    volatile float value = static_cast<float>(v);
    volatile float shown = value / static_cast<float>(1ull << (10 * (unitPower - k > 0 ? unitPower - k : 0)));
    char text[128];
    std::snprintf(text, sizeof text, unitPower ? "%1.1f %s" : "%1.0f %s", static_cast<double>(shown), unit->c_str());
    return text;
}

std::string FormatThousands(std::int64_t n) {
    const bool negative = n < 0;
    // Through the unsigned magnitude, so the most negative value has one too.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string digits = std::to_string(magnitude);
    std::string out;
    const size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, first);
    for (size_t i = first; i < digits.size(); i += 3) {
        out.push_back(',');
        out.append(digits, i, 3);
    }
    return negative ? "-" + out : out;
}

}  // namespace km
