// The configure dialog: how kmtray runs (launch mode) and the proxy settings.
#pragma once
#include <windows.h>

#include <string>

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
    void save();
    std::string text(int id) const;

    int* mode_;
};

}  // namespace kmtray
