/*
 * A modeless notice dialog that shows a given text. Show stores the text and creates the window,
 * and onInitDialog copies the text into the dialog's text control.
 */
#include "updates/wizard_notice.h"

#include "external/trayr/trayr_ids.h"
#include "win32/dialog.h"
#include "win32/ui_text.h"

bool CWizardNotice::Show(HINSTANCE resources, const char* text) {
    text_ = text;
    HWND window = create(resources, IDD_WIZARD_NOTICE, nullptr);
    if (!window) return false;
    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
    ::UpdateWindow(window);
    return true;
}

BOOL CWizardNotice::onInitDialog() {
    win::SetItemText(hwnd(), IDC_NOTICE_TEXT, text_);
    return TRUE;
}

bool CWizardNotice::onCommand(WORD id, WORD, HWND) {
    // Any other command is left unhandled.
    if (id != IDCANCEL && id != IDOK) return false;
    end(id);
    return true;
}
