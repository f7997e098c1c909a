// Where the drive reports live and how they are written. kmtray writes a
// report beside itself when it may (the place the report button has always
// looked); an installed kmtray run by a standard user may not write under
// Program Files, so it keeps the reports in the user's application data
// instead. Readers look there first, so the newer report wins.
#pragma once
#include <string>

namespace kmtray {

struct ReportFolders {
    std::wstring program;  // kmtray's folder, with a trailing backslash
    std::wstring perUser;  // the user's application data folder for Keepmark, with a trailing backslash
};

// kmtray's own folder and "<application data>\Orvane\Keepmark\".
ReportFolders DefaultReportFolders();

// "km<letter>report.txt".
std::wstring DriveReportFileName(char letter);

// Writes the report whole into a new file beside its final name and then
// puts it in place in one step, so a reader sees the old report or the new
// one, never half of one. False when neither folder could take it;
// *writtenTo names the file written.
bool WriteDriveReportFile(const ReportFolders& folders, char letter, const std::string& text,
                          std::wstring* writtenTo = nullptr);

// The report to show for a drive (the per-user one first); empty when there is none.
std::wstring FindDriveReportFile(const ReportFolders& folders, char letter);

}  // namespace kmtray
