// The About dialog: product name, version, build and last update, with the
// resource module's animation.
#pragma once
#include <windows.h>

#include <string>

#include "win32/dialog.h"

namespace kmtray {

class CAboutDlg : public win::ModalDialog {
public:
    // resources: the module the template, texts and animation come from.
    INT_PTR show(HINSTANCE resources, HWND owner);

    // An OLE date as the user's short date; empty when it is not a date.
    static std::string FormatDate(double date);

protected:
    BOOL onInitDialog() override;

private:
    std::string loadString(UINT id) const;
    HINSTANCE resources_ = nullptr;
};

}  // namespace kmtray
