// CWizardNotice: the small window that says a run is looking for updates.
#pragma once
#include "win32/dialog.h"

class CWizardNotice : public win::ModelessDialog {
public:
    // Shows the notice with text (message 32865); false when it cannot be made.
    bool Show(HINSTANCE resources, const char* text);

protected:
    BOOL onInitDialog() override;
    // Closing only destroys the window.
    bool onCommand(WORD id, WORD code, HWND control) override;

private:
    const char* text_ = "";
};
