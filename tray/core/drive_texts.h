// What the status window says about a drive: the cells of its row in the
// drive list and the labels of its details, from the resource module's
// patterns. Plain C++: the window shows them as they come.
#pragma once
#include <string>
#include <vector>

#include "tray/core/drive_status.h"

namespace kmtray {

// The patterns of the details in the user's language.
struct DriveTextPatterns {
    std::string heading;           // %1 the drive, "C:"
    std::string nothingProtected;  // not one file backed up
    std::string overThreshold;     // %d the unprotected percent, more than the threshold allows
    std::string unprotected;       // %d the unprotected percent
    std::string fileOne;           // %1 the count, when it is 1; %2 the size
    std::string fileMany;          // %1 the count, %2 the size
    SizeUnits units;
};

// The labels of one drive's details and the share the graph shows.
struct DriveDetails {
    std::string heading;
    std::string status;
    std::string protectedFiles, unprotectedFiles;  // the counts
    std::string protectedSize, unprotectedSize;    // "(3.0 MB)"
    int graphPercent = 0;                          // the unprotected share
};

// The row: "(D:)", the unprotected percent ("60%"), then the unprotected
// files and megabytes where those thresholds are set, as the list's columns are.
std::vector<std::string> DriveRowCells(const DriveInfo& drive, const Thresholds& thresholds);

DriveDetails DriveDetailTexts(const DriveInfo& drive, const Thresholds& thresholds, const DriveTextPatterns& patterns);

// pattern with each "%d" replaced by value and "%%" by "%"; any other % stays as it is.
std::string InsertNumber(const std::string& pattern, long value);

}  // namespace kmtray
