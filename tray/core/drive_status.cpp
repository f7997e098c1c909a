/*
 * Derives the status window's figures from a drive's record. ProtectedPercent truncates, so the
 * unprotected share rounds up. The threshold tests combine these shares with the unprotected
 * counts. BytesFromReported widens the engine's sizes, and StoreDriveRecord keeps one record per
 * drive letter.
 */
#include "tray/core/drive_status.h"

namespace kmtray {

int ProtectedPercent(const DriveInfo& d) {
    // With 2 of 3 files protected: 200 / 3 = 66 protected, so 34 unprotected.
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

// Whole mebibytes, truncated: 1.5 MiB of unprotected data counts as 1.
std::uint64_t UnprotectedMegabytes(const DriveInfo& d) { return UnprotectedBytes(d) >> 20; }

bool OverPercentThreshold(int protectedPercent, long percentThreshold) {
    // With a threshold of 60, a drive is over it at 40 % protected or less, which is 60 % or more
    // unprotected.
    return percentThreshold != 0 && protectedPercent <= 100 - percentThreshold;
}

// Each threshold of 0 is skipped. The first one reached returns true, and the percent test comes
// last.
bool OverAnyThreshold(const DriveInfo& d, const Thresholds& t) {
    if (t.files != 0 && UnprotectedFiles(d) >= t.files) return true;
    if (t.megabytes != 0 && UnprotectedMegabytes(d) >= static_cast<std::uint64_t>(static_cast<std::uint32_t>(t.megabytes)))
        return true;
    return OverPercentThreshold(ProtectedPercent(d), t.percentFiles);
}

// Summing counts weights each drive by its files rather than averaging percentages. No drives, or
// no files on any drive, gives 0.
int OverallUnprotectedPercent(const std::vector<DriveInfo>& drives) {
    std::int64_t total = 0, protectedFiles = 0;
    for (const auto& d : drives) {
        total += d.filesTotal;
        protectedFiles += d.filesProtected;
    }
    const std::int64_t p = total == 0 ? 100 : protectedFiles * 100 / total;
    return static_cast<int>(100 - p);
}

// Unit n shifts by 10·n bits: value 5 with unit 2 is 5 << 20 bytes. Units outside 0 to 4 leave the
// value unshifted. A negative value is sign-extended before the cast, giving a very large count.
std::uint64_t BytesFromReported(std::int32_t value, int unit) {
    const auto widened = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
    if (unit < 0 || unit > 4) return widened;
    return widened << (10 * unit);
}

// A match keeps the record's place in the list, so a later report never moves a drive.
void StoreDriveRecord(std::vector<DriveInfo>& drives, const DriveInfo& drive) {
    for (auto& d : drives) {
        if (d.letter == drive.letter) {
            d = drive;
            return;
        }
    }
    drives.push_back(drive);
}

// p == 0 is tested first, so it wins even when a threshold is set. 1 protected file of 200 also
// gives 0, because 100 / 200 truncates.
DriveStatusText StatusTextFor(const DriveInfo& d, long percentThreshold) {
    const int p = ProtectedPercent(d);
    if (p == 0) return DriveStatusText::AllUnprotected;
    return OverPercentThreshold(p, percentThreshold) ? DriveStatusText::OverThreshold : DriveStatusText::Unprotected;
}

}  // namespace kmtray
