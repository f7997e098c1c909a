/*
 * Turns a drive's record and thresholds into the status window's strings. InsertNumber fills "%d"
 * patterns, DriveRowCells builds the drive list row, and DriveDetailTexts chooses the status
 * pattern through StatusTextFor. It then fills the count and size patterns with InsertFigures from
 * the report code.
 */
#include "tray/core/drive_texts.h"

#include "tray/core/drive_report.h"

namespace kmtray {

// A single pass: "%d%%" with 60 gives "60%", and "%%d" gives "%d", because "%%" consumes both
// characters first.
std::string InsertNumber(const std::string& pattern, long value) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : 0;
        if (pattern[i] == '%' && (next == 'd' || next == '%')) {
            out += next == 'd' ? std::to_string(value) : "%";
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// A row has two to four cells, depending on which thresholds are non-zero. The list's columns must
// be built from the same thresholds for the cells to line up.
std::vector<std::string> DriveRowCells(const DriveInfo& d, const Thresholds& t) {
    std::vector<std::string> cells{std::string("(") + d.letter + ":)", std::to_string(UnprotectedPercent(d)) + "%"};
    if (t.files) cells.push_back(FormatThousands(UnprotectedFiles(d)));
    if (t.megabytes) cells.push_back(FormatThousands(static_cast<std::int64_t>(UnprotectedMegabytes(d))));
    return cells;
}

DriveDetails DriveDetailTexts(const DriveInfo& d, const Thresholds& t, const DriveTextPatterns& x) {
    DriveDetails out;
    out.graphPercent = UnprotectedPercent(d);
    out.heading = InsertFigures(x.heading, std::string(1, d.letter) + ":");
    // All three status values are handled, so status is always set.
    switch (StatusTextFor(d, t.percentFiles)) {
        case DriveStatusText::AllUnprotected: out.status = x.nothingProtected; break;
        case DriveStatusText::OverThreshold: out.status = InsertNumber(x.overThreshold, out.graphPercent); break;
        case DriveStatusText::Unprotected: out.status = InsertNumber(x.unprotected, out.graphPercent); break;
    }
    const std::int64_t unprotectedFiles = UnprotectedFiles(d);
    const std::string protectedSize = FormatSize(d.bytesProtected, x.units);
    const std::string unprotectedSize = FormatSize(UnprotectedBytes(d), x.units);
    // The singular pattern is used only for exactly 1. Zero files use the plural pattern, and both
    // patterns take the size as %2.
    out.protectedFiles =
        InsertFigures(d.filesProtected == 1 ? x.fileOne : x.fileMany, FormatThousands(d.filesProtected), protectedSize);
    out.unprotectedFiles =
        InsertFigures(unprotectedFiles == 1 ? x.fileOne : x.fileMany, FormatThousands(unprotectedFiles), unprotectedSize);
    // The sizes already placed in the count texts are also given alone, in parentheses.
    out.protectedSize = "(" + protectedSize + ")";
    out.unprotectedSize = "(" + unprotectedSize + ")";
    return out;
}

}  // namespace kmtray
