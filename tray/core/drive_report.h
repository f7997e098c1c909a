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

// The report's lines in the user's language (the resource module's strings):
// patterns whose %1 and %2 take the figures.
struct ReportTexts {
    std::string title;             // %1 the drive, "D:"
    std::string scanned;           // %1 date and time
    std::string filesTotal;        // %1 count
    std::string filesUnprotected;  // %1 count, %2 share ("60 %")
    std::string dataTotal;         // %1 size
    std::string dataUnprotected;   // %1 size
    std::string thresholds;        // the heading of the three below
    std::string percentOn, percentOff;  // %1 "50 %", %2 reached or not
    std::string filesOn, filesOff;      // %1 count, %2 reached or not
    std::string dataOn, dataOff;        // %1 megabytes, %2 reached or not
    std::string exceeded, notReached;
    std::string schedule;  // %1 the schedule sentence
};

// pattern with %1 and %2 replaced; any other % stays as it is.
std::string InsertFigures(const std::string& pattern, const std::string& first, const std::string& second = "");

// Lines end with "\r\n" (the report is opened in the user's text editor).
std::string DriveReportText(const DriveReport& report, const SizeUnits& units, const ReportTexts& texts);

}  // namespace kmtray
