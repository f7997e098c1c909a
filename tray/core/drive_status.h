// The figures of the status window: a drive's record as the engine reports
// it, the percentages and thresholds shown, and the size and count texts.
// Plain C++: the tray dialog fills and shows them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/size_text.h"

namespace kmtray {

struct DriveInfo {
    std::uint64_t bytesProtected = 0;
    std::uint64_t bytesTotal = 0;
    std::int32_t filesProtected = 0;
    std::int32_t filesTotal = 0;
    char letter = 0;
};

// Thresholds as the volume interface gives them; 0 means off (also when a getter failed).
struct Thresholds {
    long percentFiles = 0;
    long files = 0;
    long megabytes = 0;
};

// Protected share of the files in whole percent (100 for a drive without files).
int ProtectedPercent(const DriveInfo& drive);
int UnprotectedPercent(const DriveInfo& drive);
std::int64_t UnprotectedFiles(const DriveInfo& drive);
// Used bytes not protected; 0 when the protected bytes exceed them.
std::uint64_t UnprotectedBytes(const DriveInfo& drive);
std::uint64_t UnprotectedMegabytes(const DriveInfo& drive);
// The percent threshold is set and the drive is at or over it.
bool OverPercentThreshold(int protectedPercent, long percentThreshold);
// Any threshold that is set is reached ("at least" for files and megabytes).
bool OverAnyThreshold(const DriveInfo& drive, const Thresholds& thresholds);
// Unprotected percent over every drive together (100 − the protected share of all files).
int OverallUnprotectedPercent(const std::vector<DriveInfo>& drives);

// A byte count as the engine reports it (a 32-bit value and a unit,
// 0 bytes to 4 terabytes) widened back to bytes. The value is taken as signed.
std::uint64_t BytesFromReported(std::int32_t value, int unit);

// Replaces the record of the same drive letter or appends it; the records
// keep the order in which drives first reported.
void StoreDriveRecord(std::vector<DriveInfo>& drives, const DriveInfo& drive);

// Which status text the details show for a drive.
enum class DriveStatusText { AllUnprotected = 32785, OverThreshold = 32777, Unprotected = 32778 };
DriveStatusText StatusTextFor(const DriveInfo& drive, long percentThreshold);

// The product's size and count texts, as the figures here use them.
using km::FormatSize;
using km::FormatThousands;
using km::SizeUnits;

}  // namespace kmtray
