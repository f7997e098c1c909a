// The text of a drive report (km<letter>report.txt): what a person reads to
// see how a drive stood at its last complete census.
#pragma once
#include <string>

#include "tray/core/drive_status.h"

namespace kmtray {

struct DriveReport {
    DriveInfo drive;
    Thresholds thresholds;
    std::string scannedAt;  // date and time in the user's format
    std::string schedule;   // how often the drive is scanned, as a sentence
};

// Lines end with "\r\n" (the report is opened in the user's text editor).
std::string DriveReportText(const DriveReport& report, const SizeUnits& units);

}  // namespace kmtray
