#include "tray/core/drive_report.h"

namespace kmtray {

namespace {

std::string Reached(bool over) { return over ? "exceeded" : "not reached"; }

}  // namespace

std::string DriveReportText(const DriveReport& r, const SizeUnits& units) {
    const DriveInfo& d = r.drive;
    const std::string drive = std::string(1, d.letter) + ":";
    const std::uint64_t unprotectedBytes = UnprotectedBytes(d);
    const int p = ProtectedPercent(d);
    std::string t;
    auto line = [&t](const std::string& s) { t += s + "\r\n"; };

    line("Keepmark drive report for " + drive);
    line("Scanned: " + r.scannedAt);
    line("");
    line("Files in total:           " + FormatThousands(d.filesTotal));
    line("Files not backed up:      " + FormatThousands(UnprotectedFiles(d)) + " (" +
         std::to_string(100 - p) + " %)");
    line("Data in total:            " + FormatSize(d.bytesTotal, units));
    line("Data not backed up:       " + FormatSize(unprotectedBytes, units));
    line("");
    line("Thresholds:");
    const Thresholds& th = r.thresholds;
    line(th.percentFiles ? "  Share of files not backed up, " + std::to_string(th.percentFiles) + " %: " +
                               Reached(OverPercentThreshold(p, th.percentFiles))
                         : "  Share of files not backed up: off");
    line(th.files ? "  Files not backed up, " + FormatThousands(th.files) + ": " +
                        Reached(UnprotectedFiles(d) >= th.files)
                  : "  Files not backed up: off");
    line(th.megabytes ? "  Data not backed up, " + FormatThousands(th.megabytes) + " MB: " +
                            Reached(UnprotectedMegabytes(d) >= static_cast<std::uint32_t>(th.megabytes))
                      : "  Data not backed up: off");
    line("");
    line("Schedule: " + r.schedule);
    return t;
}

}  // namespace kmtray
