// The region dialog: the regions of Rgnurls.ini, one proposed from the
// computer's time zone or the one chosen before, and on OK the address of
// the region's page with the caller's language, OEM, product and type.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "tray/core/region.h"
#include "tray/services.h"
#include "win32/dialog.h"

namespace kmtray {

class CRegionDlg : public win::ModalDialog {
public:
    CRegionDlg(std::string* address, const std::string& product, const std::string& type,
               const std::string& language, const std::string& oem);

    // The region list file; by default Rgnurls.ini beside the program.
    void setIniPath(const std::string& path) { iniPath_ = path; }
    // IDOK when confirmed (the address is then filled, or empty when no region was selected).
    INT_PTR show(HINSTANCE resources, HWND owner);

    // The regions of a Rgnurls.ini file, with their hour ranges.
    static std::vector<kmtray::Region> ReadRegions(const std::string& iniPath);
    // The time-zone bias in minutes (UTC = local + bias): the zone's standard
    // bias, so that daylight saving time does not count as a move.
    static long PresentBias();
    // Forgets the bias this process has seen (tests start from a fresh process state).
    static void ForgetSeenBias();
    // Where the present bias comes from; tests put a zone of their own here.
    static long (*biasSource)();

protected:
    BOOL onInitDialog() override;
    bool onCommand(WORD id, WORD code, HWND control) override;

private:
    void confirm();

    std::string* address_;
    std::string product_, type_, language_, oem_;
    std::string iniPath_;
    int chosen_ = -1;
    std::vector<kmtray::Region> regions_;
};

}  // namespace kmtray
