/*
 * Checks how one drive's figures turn into the texts of its detail view and the cells of its row
 * in the drive list, and how a printf-style percent pattern takes its single number. Patterns()
 * supplies patterns with %1 and %2 inserts and %d conversions; each detail case sets only the
 * percent threshold and compares every field of the result.
 */
#include <gtest/gtest.h>

#include "tray/core/drive_texts.h"

namespace kmtray {
namespace {

// fileOne is used for a count of exactly 1 and has no %2, so one file is shown without a size; a
// count of 0 takes fileMany.
DriveTextPatterns Patterns() {
    DriveTextPatterns x;
    x.heading = "Drive %1";
    x.nothingProtected = "Nothing backed up.";
    x.overThreshold = "%d%% not backed up, too many.";
    x.unprotected = "%d%% not backed up.";
    x.fileOne = "%1 file";
    x.fileMany = "%1 files (%2)";
    x.units = {"bytes", "KB", "MB", "GB"};
    return x;
}

// Worked cases: 4 of 10 files protected leaves 6, which is 60 % and over a threshold of 50; 1536
// of 4096 bytes protected is 1.5 KB, leaving 2560 bytes, shown as 2.5 KB. A threshold of 0 never
// selects the over-threshold text, large counts get thousands separators, and 1000 bytes stays in
// bytes.
TEST(DriveTexts, DetailsSayWhatTheFiguresAre) {
    struct Case {
        const char* what;
        DriveInfo drive;  // bytes protected, bytes used, files protected, files, letter
        long percentThreshold;
        DriveDetails expected;
    } cases[] = {
        {"over the percent threshold", {3ull << 20, 5ull << 20, 4, 10, 'D'}, 50,
         {"Drive D:", "60% not backed up, too many.", "4 files (3.0 MB)", "6 files (2.0 MB)", "(3.0 MB)", "(2.0 MB)",
          60}},
        {"under it, one file on each side", {1536, 4096, 1, 2, 'C'}, 60,
         {"Drive C:", "50% not backed up.", "1 file", "1 file", "(1.5 KB)", "(2.5 KB)", 50}},
        {"nothing protected", {0, 1000, 0, 1234567, 'E'}, 0,
         {"Drive E:", "Nothing backed up.", "0 files (0 bytes)", "1,234,567 files (1000 bytes)", "(0 bytes)",
          "(1000 bytes)", 100}},
        {"protected bytes above the used ones: nothing unprotected, not a wrapped size",
         {17ull << 30, 16ull << 30, 2, 2, 'F'}, 0,
         {"Drive F:", "0% not backed up.", "2 files (17.0 GB)", "0 files (0 bytes)", "(17.0 GB)", "(0 bytes)", 0}},
        {"a drive without files", {0, 0, 0, 0, 'G'}, 20,
         {"Drive G:", "0% not backed up.", "0 files (0 bytes)", "0 files (0 bytes)", "(0 bytes)", "(0 bytes)", 0}},
    };
    for (const auto& c : cases) {
        Thresholds t;
        t.percentFiles = c.percentThreshold;
        const DriveDetails d = DriveDetailTexts(c.drive, t, Patterns());
        EXPECT_EQ(c.expected.heading, d.heading) << c.what;
        EXPECT_EQ(c.expected.status, d.status) << c.what;
        EXPECT_EQ(c.expected.protectedFiles, d.protectedFiles) << c.what;
        EXPECT_EQ(c.expected.unprotectedFiles, d.unprotectedFiles) << c.what;
        EXPECT_EQ(c.expected.protectedSize, d.protectedSize) << c.what;
        EXPECT_EQ(c.expected.unprotectedSize, d.unprotectedSize) << c.what;
        EXPECT_EQ(c.expected.graphPercent, d.graphPercent) << c.what;
    }
}

// In every case the drive letter and the unprotected share are shown: 12095 of 12345 files
// unprotected rounds to 98 %. A non-zero files threshold adds the unprotected file count and a
// non-zero megabytes threshold adds the unprotected megabytes, 3 GiB being 3,072. The percent
// threshold adds no column.
TEST(DriveTexts, RowCellsFollowTheColumnsTheThresholdsSet) {
    const DriveInfo drive{0, 3ull << 30, 250, 12345, 'D'};
    struct Case {
        Thresholds thresholds;  // percent, files, megabytes
        std::vector<std::string> cells;
    } cases[] = {
        {{0, 0, 0}, {"(D:)", "98%"}},
        {{10, 100, 0}, {"(D:)", "98%", "12,095"}},
        {{0, 0, 1}, {"(D:)", "98%", "3,072"}},
        {{0, 1, 1}, {"(D:)", "98%", "12,095", "3,072"}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cells, DriveRowCells(drive, c.thresholds));
}

// Every %d takes the same number, %% becomes a single %, and any other conversion or a trailing
// lone % is copied as text.
TEST(DriveTexts, APercentPatternTakesItsNumberAndNothingElse) {
    EXPECT_EQ("42% of them", InsertNumber("%d%% of them", 42));
    EXPECT_EQ("-1 and -1", InsertNumber("%d and %d", -1));
    // A translation with a stray conversion keeps it as text: no argument is read for it.
    EXPECT_EQ("%s 7 %", InsertNumber("%s %d %", 7));
}

}  // namespace
}  // namespace kmtray
