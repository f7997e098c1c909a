// The waiting dialog that setup shows while its worker runs: message 0 as
// the title (with " - " and the setup description name when given), message
// 1 as the text, and a progress bar shown only while something is downloaded.
#pragma once
#include <windows.h>

#include <string>

#include "win32/dialog.h"

class CSetupDlg : public win::ModelessDialog {
public:
    explicit CSetupDlg(std::string setupFileName = std::string()) : setupFileName_(std::move(setupFileName)) {}

    HWND Create(HWND owner);
    // Shows the progress bar at percent (0 to 100).
    void ShowProgress(int percent);
    void HideProgress();

protected:
    BOOL onInitDialog() override;

private:
    std::string setupFileName_;
};
