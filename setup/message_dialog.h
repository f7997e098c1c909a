// setup's own message box: the system's look, button captions from the
// message table, and a size that follows the text.
#pragma once
#include <windows.h>

#include <string>

#include "win32/dialog.h"

class CSetupMessageDlg : public win::ModalDialog {
public:
    // style: the system's MB_ values (buttons in the low four bits, the icon
    // in 0x70, MB_SETFOREGROUND).
    CSetupMessageDlg(std::string text, std::string caption, UINT style);

    // The id of the button pressed (IDOK ... IDNO); -1 when the dialog could
    // not be made.
    INT_PTR Run(HWND owner);

protected:
    BOOL onInitDialog() override;
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

private:
    void SizeToText();

    std::string text_;
    std::string caption_;
    UINT style_;
    UINT queryCancelAutoPlay_ = 0;
    int shownButtons_[3] = {};
    int shownCount_ = 0;
    bool sized_ = false;
};

// Shows the dialog modally; answers the id of the button pressed, like
// MessageBox.
int SetupMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style);
