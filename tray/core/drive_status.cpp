#include "tray/core/drive_status.h"

#include <cstdio>

namespace kmtray {

int ProtectedPercent(const DriveInfo& d) {
    if (d.filesTotal == 0) return 100;
    // 64-bit: files protected × 100 overflows 32 bits from 21,474,837 files on.
    return static_cast<int>(static_cast<std::int64_t>(d.filesProtected) * 100 / d.filesTotal);
}

int UnprotectedPercent(const DriveInfo& d) { return 100 - ProtectedPercent(d); }

std::int64_t UnprotectedFiles(const DriveInfo& d) {
    return static_cast<std::int64_t>(d.filesTotal) - d.filesProtected;
}

std::uint64_t UnprotectedBytes(const DriveInfo& d) {
    // Protected bytes are allocation sizes and can exceed the used bytes the
    // system reports; that is nothing unprotected, not a wrapped huge number.
    return d.bytesProtected >= d.bytesTotal ? 0 : d.bytesTotal - d.bytesProtected;
}

std::uint64_t UnprotectedMegabytes(const DriveInfo& d) { return UnprotectedBytes(d) >> 20; }

bool OverPercentThreshold(int protectedPercent, long percentThreshold) {
    return percentThreshold != 0 && protectedPercent <= 100 - percentThreshold;
}

bool OverAnyThreshold(const DriveInfo& d, const Thresholds& t) {
    if (t.files != 0 && UnprotectedFiles(d) >= t.files) return true;
    if (t.megabytes != 0 && UnprotectedMegabytes(d) >= static_cast<std::uint64_t>(static_cast<std::uint32_t>(t.megabytes)))
        return true;
    return OverPercentThreshold(ProtectedPercent(d), t.percentFiles);
}

int OverallUnprotectedPercent(const std::vector<DriveInfo>& drives) {
    std::int64_t total = 0, protectedFiles = 0;
    for (const auto& d : drives) {
        total += d.filesTotal;
        protectedFiles += d.filesProtected;
    }
    const std::int64_t p = total == 0 ? 100 : protectedFiles * 100 / total;
    return static_cast<int>(100 - p);
}

std::uint64_t BytesFromReported(std::int32_t value, int unit) {
    const auto widened = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    if (unit < 0 || unit > 4) return widened;
    return widened << (10 * unit);
}

void StoreDriveRecord(std::vector<DriveInfo>& drives, const DriveInfo& drive) {
    for (auto& d : drives) {
        if (d.letter == drive.letter) {
            d = drive;
            return;
        }
    }
    drives.push_back(drive);
}

DriveStatusText StatusTextFor(const DriveInfo& d, long percentThreshold) {
    const int p = ProtectedPercent(d);
    if (p == 0) return DriveStatusText::AllUnprotected;
    return OverPercentThreshold(p, percentThreshold) ? DriveStatusText::OverThreshold : DriveStatusText::Unprotected;
}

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

}  // namespace kmtray
