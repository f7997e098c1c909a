/*
 * Checks the arithmetic behind a drive's figures and the report built from them. Table rows pass
 * one DriveInfo (bytes protected, bytes used, files protected, files, letter) through
 * UnprotectedPercent, OverAnyThreshold and StatusTextFor at once, so each row fixes all three
 * answers for one drive. Separate tests cover how reported byte counts are widened, how drive
 * records are stored and summed, and how DriveReportText fills translated patterns. The report
 * test supplies its own pattern texts, then swaps two of them to show that each figure lands
 * wherever the pattern's %1 or %2 puts it.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tray/core/drive_report.h"
#include "tray/core/drive_status.h"

namespace kmtray {
namespace {

// Unit names for DriveReportText; the "2.0 GB" the report test expects is written with the last of
// them.
const SizeUnits kUnits{"bytes", "KB", "MB", "GB"};

TEST(DriveFigures, PercentagesThresholdsAndStatusText) {
    // Thresholds are percent of files, files and megabytes, in that order; the expected status
    // depends only on the percent threshold, because the loop passes just percentFiles to
    // StatusTextFor.
    struct Case {
        const char* what;
        DriveInfo drive;
        Thresholds thresholds;
        int unprotectedPercent;
        bool over;
        DriveStatusText status;
    } cases[] = {
        {"no files: nothing unprotected", {0, 0, 0, 0, 'C'}, {20, 0, 0}, 0, false, DriveStatusText::Unprotected},
        {"every file unprotected", {0, 100, 0, 10, 'C'}, {0, 0, 0}, 100, false, DriveStatusText::AllUnprotected},
        {"percent threshold reached exactly", {0, 0, 80, 100, 'C'}, {20, 0, 0}, 20, true,
         DriveStatusText::OverThreshold},
        {"percent threshold not reached", {0, 0, 81, 100, 'C'}, {20, 0, 0}, 19, false, DriveStatusText::Unprotected},
        {"files threshold: at least", {0, 0, 500, 1000, 'D'}, {0, 500, 0}, 50, true, DriveStatusText::Unprotected},
        {"files threshold below", {0, 0, 501, 1000, 'D'}, {0, 500, 0}, 50, false, DriveStatusText::Unprotected},
        {"megabytes threshold: at least", {0, 5ull << 20, 1, 1, 'E'}, {0, 0, 5}, 0, true,
         DriveStatusText::Unprotected},
        {"protected bytes above the used bytes do not wrap", {10ull << 20, 5ull << 20, 1, 1, 'E'}, {0, 0, 5}, 0,
         false, DriveStatusText::Unprotected},
        {"counts past 21 million files do not overflow", {0, 0, 30000000, 40000000, 'F'}, {30, 0, 0}, 25, false,
         DriveStatusText::Unprotected},
    };
    // Worked rows: 80 of 100 files protected gives 20 %, and a threshold of 20 counts as reached,
    // while 81 gives 19 and does not; with 1000 files, 500 protected leaves 500 unprotected, which
    // meets a files threshold of 500, and 501 protected leaves 499. Protected bytes above the used
    // bytes count as nothing unprotected, and 30 million of 40 million files gives 25 %, where
    // multiplying such counts by 100 in 32 bits would pass INT_MAX.
    for (const auto& c : cases) {
        EXPECT_EQ(c.unprotectedPercent, UnprotectedPercent(c.drive)) << c.what;
        EXPECT_EQ(c.over, OverAnyThreshold(c.drive, c.thresholds)) << c.what;
        EXPECT_EQ(c.status, StatusTextFor(c.drive, c.thresholds.percentFiles)) << c.what;
    }
}

// The second argument is the power of 1024 the reported count is multiplied by, and the product is
// 64 bits wide: 2^30 at power 2 gives 2^50, and 1 at power 4 gives 2^40.
TEST(DriveFigures, ReportedByteCountsWidenByTheirUnit) {
    EXPECT_EQ(3145728ull * 1024, BytesFromReported(3145728, 1));
    EXPECT_EQ(1ull << 50, BytesFromReported(1073741824, 2));
    EXPECT_EQ(2147483647ull, BytesFromReported(INT_MAX, 0));
    EXPECT_EQ(1ull << 40, BytesFromReported(1, 4));
}

// StoreDriveRecord replaces a record whose letter is already stored in its old place and appends a
// new letter at the end. The overall share adds the files of every drive before dividing: 10
// unprotected of 400 is 2.5 %, which the function gives as 3.
TEST(DriveFigures, RecordsKeepTheirFirstOrderAndTheOverallShareSumsFiles) {
    std::vector<DriveInfo> drives;
    // An empty list gives 0.
    EXPECT_EQ(0, OverallUnprotectedPercent(drives));
    StoreDriveRecord(drives, {0, 0, 10, 100, 'D'});
    StoreDriveRecord(drives, {0, 0, 300, 300, 'C'});
    StoreDriveRecord(drives, {0, 0, 90, 100, 'D'});  // replaces D, keeps its place
    ASSERT_EQ(2u, drives.size());
    EXPECT_EQ('D', drives[0].letter);
    EXPECT_EQ(90, drives[0].filesProtected);
    EXPECT_EQ(3, OverallUnprotectedPercent(drives));  // 390 of 400 protected: 97 %
}

// Drive D has 400 of 1000 files and 1 GiB of 3 GiB protected, so 600 files (60 %) and 2 GiB are
// unprotected. Against thresholds of 50 % and 500 files both are exceeded, and a megabytes
// threshold of 0 is reported as off.
TEST(DriveReport, NamesTheDriveFiguresAndWhichThresholdsAreExceeded) {
    DriveReport r;
    r.drive = {1ull << 30, 3ull << 30, 400, 1000, 'D'};
    r.thresholds = {50, 500, 0};
    r.scannedAt = "12/12/2026 14:30";
    r.schedule = "every day";
    // The English texts of the resource module.
    ReportTexts x;
    x.title = "Keepmark drive report for %1";
    x.scanned = "Scanned: %1";
    x.filesTotal = "Files in total:           %1";
    x.filesUnprotected = "Files not backed up:      %1 (%2)";
    x.dataTotal = "Data in total:            %1";
    x.dataUnprotected = "Data not backed up:       %1";
    x.thresholds = "Thresholds:";
    x.percentOn = "  Share of files not backed up, %1: %2";
    x.percentOff = "  Share of files not backed up: off";
    x.filesOn = "  Files not backed up, %1: %2";
    x.filesOff = "  Files not backed up: off";
    x.dataOn = "  Data not backed up, %1 MB: %2";
    x.dataOff = "  Data not backed up: off";
    x.exceeded = "exceeded";
    x.notReached = "not reached";
    x.schedule = "Schedule: %1";
    const std::string t = DriveReportText(r, kUnits, x);
    EXPECT_NE(std::string::npos, t.find("Keepmark drive report for D:\r\n"));
    EXPECT_NE(std::string::npos, t.find("Scanned: 12/12/2026 14:30\r\n"));
    EXPECT_NE(std::string::npos, t.find("Files not backed up:      600 (60 %)\r\n"));
    EXPECT_NE(std::string::npos, t.find("Data not backed up:       2.0 GB\r\n"));
    EXPECT_NE(std::string::npos, t.find("Share of files not backed up, 50 %: exceeded"));
    EXPECT_NE(std::string::npos, t.find("Files not backed up, 500: exceeded"));
    EXPECT_NE(std::string::npos, t.find("Data not backed up: off"));
    EXPECT_NE(std::string::npos, t.find("Schedule: every day\r\n"));

    // Another language puts the figures where its patterns say.
    x.filesUnprotected = "%2 der Dateien (%1) ohne Sicherung";
    x.title = "Laufwerk %1";
    const std::string other = DriveReportText(r, kUnits, x);
    // Position 0 shows the title is the very first line of the text.
    EXPECT_EQ(0u, other.find("Laufwerk D:\r\n"));
    EXPECT_NE(std::string::npos, other.find("60 % der Dateien (600) ohne Sicherung\r\n"));
}

// Only %1 and %2 are replaced, in whatever order the pattern uses them; %% is not an escape, so
// "%%1" keeps one % in front of the figure, and %3, a lone % and a trailing % are copied as they
// stand.
TEST(InsertFigures, ReplacesOnlyTheTwoInserts) {
    struct Case {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"%1 of %2", "a of b"}, {"%2%1", "ba"}, {"50%", "50%"}, {"%3 %%1", "%3 %a"}, {"", ""}, {"%", "%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, InsertFigures(c.pattern, "a", "b")) << c.pattern;
}

}  // namespace
}  // namespace kmtray
