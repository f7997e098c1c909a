/*
 * Builds the plain text of a drive report. InsertFigures fills %1 and %2 in a resource pattern,
 * and DriveReportText writes the lines in a fixed order: title, scan time, totals of files and
 * data, then the threshold heading and, for each of the three thresholds, either its value with
 * reached or not reached, or its off text, and finally the schedule. The figures come from the
 * drive_status helpers.
 */
#include "tray/core/drive_report.h"

namespace kmtray {

// The text inserted is not scanned again, so a "%1" inside first stays literal. "%3" or a trailing
// "%" is copied unchanged. For example, "Drive %1" with "D:" gives "Drive D:".
std::string InsertFigures(const std::string& pattern, const std::string& first, const std::string& second) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? first : second;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string DriveReportText(const DriveReport& r, const SizeUnits& units, const ReportTexts& x) {
    const DriveInfo& d = r.drive;
    const std::string drive = std::string(1, d.letter) + ":";
    const int p = ProtectedPercent(d);
    std::string t;
    auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    auto reached = [&x](bool over) { return over ? x.exceeded : x.notReached; };

    line(InsertFigures(x.title, drive));
    line(InsertFigures(x.scanned, r.scannedAt));
    line("");
    line(InsertFigures(x.filesTotal, FormatThousands(d.filesTotal)));
    // The share printed is 100 − p: with 40 of 100 files protected, p is 40 and the text shows "60
    // %".
    line(InsertFigures(x.filesUnprotected, FormatThousands(UnprotectedFiles(d)), std::to_string(100 - p) + " %"));
    line(InsertFigures(x.dataTotal, FormatSize(d.bytesTotal, units)));
    line(InsertFigures(x.dataUnprotected, FormatSize(UnprotectedBytes(d), units)));
    line("");
    line(x.thresholds);
    const Thresholds& th = r.thresholds;
    // A threshold of 0 means off and selects its off text. Reached uses the same test as
    // OverAnyThreshold's percent check.
    line(th.percentFiles ? InsertFigures(x.percentOn, std::to_string(th.percentFiles) + " %",
                                         reached(OverPercentThreshold(p, th.percentFiles)))
                         : x.percentOff);
    line(th.files ? InsertFigures(x.filesOn, FormatThousands(th.files), reached(UnprotectedFiles(d) >= th.files))
                  : x.filesOff);
    // Megabytes are compared through an unsigned 32-bit cast, as OverAnyThreshold does. The
    // comparison is "at least", so equality counts as reached.
    line(th.megabytes ? InsertFigures(x.dataOn, FormatThousands(th.megabytes),
                                      reached(UnprotectedMegabytes(d) >= static_cast<std::uint32_t>(th.megabytes)))
                      : x.dataOff);
    line("");
    line(InsertFigures(x.schedule, r.schedule));
    return t;
}

}  // namespace kmtray
