// Where the drive reports live and how they are written. kmtray writes a
// report beside itself when it may (the place the report button has always
// looked); an installed kmtray run by a standard user may not write under
// Program Files, so it keeps the reports in the user's application data
// instead. Readers look there first, so the newer report wins.
#pragma once
#include <string>
#include <vector>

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

// The copies the report button opens in the user's editor: a unique
// kmr*.tmp from GetTempFileName and its kmr*.txt beside it, in the temporary
// folder. A new copy removes the pairs made before it (by this run or an
// earlier one); at the end of the run every pair it made goes but the
// latest, which a viewer may still be opening (the next copy removes it).
class ReportCopies {
public:
    explicit ReportCopies(std::wstring tempFolder = std::wstring());
    ~ReportCopies();
    ReportCopies(const ReportCopies&) = delete;
    ReportCopies& operator=(const ReportCopies&) = delete;

    // A fresh copy's .txt path; false when the temporary folder takes none.
    bool make(std::wstring* txt);

private:
    // False when the .txt stays (a viewer holds it open).
    bool removePair(const std::wstring& tmp);

    std::wstring folder_;  // with a trailing backslash
    std::vector<std::wstring> made_;  // pairs still there: the latest last, before it any a viewer held open
};

}  // namespace kmtray
