// The configure dialog: how kmtray runs (launch mode) and the proxy settings.
#pragma once
#include <windows.h>

#include <string>

#include "tray/settings.h"
#include "win32/dialog.h"

namespace kmtray {

class CConfigureDlg : public win::ModalDialog {
public:
    // mode receives the chosen launch mode on OK when it could be stored.
    explicit CConfigureDlg(int* mode) : mode_(mode) {}

    INT_PTR show(HINSTANCE resources, HWND owner);

protected:
    BOOL onInitDialog() override;
    bool onCommand(WORD id, WORD code, HWND control) override;

private:
    void applyProxyRule();
    void applyLoginRule();
    void keepPortDigits();
    void holdFixed();
    void save();
    std::string text(int id) const;

    int* mode_;
    HINSTANCE resources_ = nullptr;
    // Set by Group Policy: shown, never changed, never written.
    bool modeFixed_ = false;
    bool useFixed_ = false, addressFixed_ = false, portFixed_ = false;
    settings::ProxySettings stored_;  // as stored, for what OK must write back unchanged
};

}  // namespace kmtray
