#include <gtest/gtest.h>

#include <climits>

#include "tray/core/drive_report.h"
#include "tray/core/drive_status.h"

namespace kmtray {
namespace {

const SizeUnits kUnits{"bytes", "KB", "MB", "GB"};

TEST(FormatSize, PicksTheUnitByTheSizeAndRoundsAsShown) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1024, "1024 bytes"},  // the kilobyte unit starts above 1024
        {1536, "1.5 KB"},
        {100000, "97.0 KB"},  // from 65,536 on: whole kilobytes
        {1048576, "1024.0 KB"},
        {3145728, "3.0 MB"},
        {1073741824ull, "1024.0 MB"},
        {5368709120ull, "5.0 GB"},
        {1ull << 40, "1024.0 GB"},
        {70ull << 40, "71680.0 GB"},  // 64 TB and more: no 16-bit wrap to 0.0 GB
        {UINT64_MAX, "17179869184.0 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatSize(c.bytes, kUnits)) << c.bytes;
}

TEST(FormatThousands, GroupsDigitsInThrees) {
    struct Case {
        std::int64_t n;
        const char* text;
    } cases[] = {
        {0, "0"},           {999, "999"},         {1000, "1,000"},
        {1234567, "1,234,567"}, {-1234, "-1,234"}, {-999, "-999"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, FormatThousands(c.n)) << c.n;
}

TEST(DriveFigures, PercentagesThresholdsAndStatusText) {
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
    for (const auto& c : cases) {
        EXPECT_EQ(c.unprotectedPercent, UnprotectedPercent(c.drive)) << c.what;
        EXPECT_EQ(c.over, OverAnyThreshold(c.drive, c.thresholds)) << c.what;
        EXPECT_EQ(c.status, StatusTextFor(c.drive, c.thresholds.percentFiles)) << c.what;
    }
}

TEST(DriveFigures, ReportedByteCountsWidenByTheirUnit) {
    EXPECT_EQ(3145728ull * 1024, BytesFromReported(3145728, 1));
    EXPECT_EQ(1ull << 50, BytesFromReported(1073741824, 2));
    EXPECT_EQ(2147483647ull, BytesFromReported(INT_MAX, 0));
    EXPECT_EQ(1ull << 40, BytesFromReported(1, 4));
}

TEST(DriveFigures, RecordsKeepTheirFirstOrderAndTheOverallShareSumsFiles) {
    std::vector<DriveInfo> drives;
    EXPECT_EQ(0, OverallUnprotectedPercent(drives));
    StoreDriveRecord(drives, {0, 0, 10, 100, 'D'});
    StoreDriveRecord(drives, {0, 0, 300, 300, 'C'});
    StoreDriveRecord(drives, {0, 0, 90, 100, 'D'});  // replaces D, keeps its place
    ASSERT_EQ(2u, drives.size());
    EXPECT_EQ('D', drives[0].letter);
    EXPECT_EQ(90, drives[0].filesProtected);
    EXPECT_EQ(3, OverallUnprotectedPercent(drives));  // 390 of 400 protected: 97 %
}

TEST(DriveReport, NamesTheDriveFiguresAndWhichThresholdsAreExceeded) {
    DriveReport r;
    r.drive = {1ull << 30, 3ull << 30, 400, 1000, 'D'};
    r.thresholds = {50, 500, 0};
    r.scannedAt = "12/12/2026 14:30";
    r.schedule = "every day";
    const std::string t = DriveReportText(r, kUnits);
    EXPECT_NE(std::string::npos, t.find("Keepmark drive report for D:\r\n"));
    EXPECT_NE(std::string::npos, t.find("Scanned: 12/12/2026 14:30\r\n"));
    EXPECT_NE(std::string::npos, t.find("Files not backed up:      600 (60 %)\r\n"));
    EXPECT_NE(std::string::npos, t.find("Data not backed up:       2.0 GB\r\n"));
    EXPECT_NE(std::string::npos, t.find("Share of files not backed up, 50 %: exceeded"));
    EXPECT_NE(std::string::npos, t.find("Files not backed up, 500: exceeded"));
    EXPECT_NE(std::string::npos, t.find("Data not backed up: off"));
    EXPECT_NE(std::string::npos, t.find("Schedule: every day\r\n"));
}

}  // namespace
}  // namespace kmtray
