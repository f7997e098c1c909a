/*
 * Shows a message box built from a dialog template instead of the system's MessageBox, taking the
 * same MB_ style bits. onInitDialog captions every button from the message table and hides them
 * all. It then shows the ones ChooseButtons picks and remembers them in shownButtons_ and
 * shownCount_, and onCommand ends the dialog only with one of those ids. On the first
 * WM_SHOWWINDOW, onMessage sets the caption, calls SizeToText to fit text, buttons and frame to
 * the text, beeps and may take the foreground.
 */
#include "message_dialog.h"

#include "setup/core/message_layout.h"
#include "setup/core/messages.h"
#include "setup/platform.h"
#include "setup/setup_language.h"
#include "setup/setup_resource.h"

namespace {

// One of the seven buttons the template holds, with the message-table entry that captions it.
struct ButtonCaption {
    int id;
    unsigned message;
};
const ButtonCaption kButtons[] = {{IDOK, kMsgButtonOk},       {IDCANCEL, kMsgButtonCancel},
                                  {IDYES, kMsgButtonYes},     {IDNO, kMsgButtonNo},
                                  {IDABORT, kMsgButtonAbort}, {IDRETRY, kMsgButtonRetry},
                                  {IDIGNORE, kMsgButtonIgnore}};

// The buttons of each MB_ button choice, left to right.
void ChooseButtons(UINT style, int (&ids)[3], int& count) {
    // Any other button choice, MB_OK included, gets OK alone, so ids[0] is always set and count is
    // 1 to 3.
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: ids[0] = IDOK, ids[1] = IDCANCEL, count = 2; break;
        case MB_ABORTRETRYIGNORE: ids[0] = IDABORT, ids[1] = IDRETRY, ids[2] = IDIGNORE, count = 3; break;
        case MB_YESNOCANCEL: ids[0] = IDYES, ids[1] = IDNO, ids[2] = IDCANCEL, count = 3; break;
        case MB_YESNO: ids[0] = IDYES, ids[1] = IDNO, count = 2; break;
        case MB_RETRYCANCEL: ids[0] = IDRETRY, ids[1] = IDCANCEL, count = 2; break;
        default: ids[0] = IDOK, count = 1; break;
    }
}

// MB_ICONASTERISK and a style with no icon bits at all both show the asterisk icon.
LPCWSTR IconFor(UINT style) {
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND: return IDI_HAND;
        case MB_ICONQUESTION: return IDI_QUESTION;
        case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
        default: return IDI_ASTERISK;
    }
}

// MessageBeep takes the MB_ICON value itself; a style without one of the four icons plays the
// default sound (MB_OK), while IconFor still shows the asterisk.
UINT SoundFor(UINT style) {
    const UINT icon = style & MB_ICONMASK;
    const bool known = icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION ||
                       icon == MB_ICONASTERISK;
    return known ? icon : MB_OK;
}

// A child's window rectangle in its parent's client coordinates, which SetWindowPos needs to move
// a child; the RECT is read as its two corner POINTs.
RECT ClientRectOf(HWND window, HWND parent) {
    RECT r{};
    ::GetWindowRect(window, &r);
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

CSetupMessageDlg::CSetupMessageDlg(std::string text, std::string caption, UINT style)
    : text_(std::move(text)), caption_(std::move(caption)), style_(style) {}

// The template comes from the process's own module.
INT_PTR CSetupMessageDlg::Run(HWND owner) { return run(::GetModuleHandleW(nullptr), IDD_SETUP_MESSAGE, owner); }

BOOL CSetupMessageDlg::onInitDialog() {
    ::SendDlgItemMessageW(hwnd(), IDC_MESSAGE_ICON, STM_SETICON,
                          reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IconFor(style_))), 0);
    ::SetDlgItemTextW(hwnd(), IDC_MESSAGE_TEXT, SetupTextForWindow(text_).c_str());
    // Every button is hidden, including one whose caption fails to load (it keeps the template's
    // text), so only the ones chosen below are seen.
    for (const ButtonCaption& button : kButtons) {
        std::string caption;
        if (LoadSetupMessage(button.message, caption))
            ::SetDlgItemTextW(hwnd(), button.id, SetupTextForWindow(caption).c_str());
        ::ShowWindow(item(button.id), SW_HIDE);
    }
    ChooseButtons(style_, shownButtons_, shownCount_);
    for (int i = 0; i < shownCount_; ++i) ::ShowWindow(item(shownButtons_[i]), SW_SHOW);
    // The first button is the default one, as in the system's message box.
    ::SendMessageW(hwnd(), DM_SETDEFID, static_cast<WPARAM>(shownButtons_[0]), 0);
    ::SetFocus(item(shownButtons_[0]));

    // Registered here for onMessage, which checks for zero (a failed registration) so that it
    // never matches message 0.
    queryCancelAutoPlay_ = ::RegisterWindowMessageW(L"QueryCancelAutoPlay");
    return FALSE;  // the focus is set
}

bool CSetupMessageDlg::onCommand(WORD id, WORD /*code*/, HWND /*control*/) {
    bool shown = false;
    // Only a shown button may end the dialog; a hidden one's id is ignored.
    for (int i = 0; i < shownCount_; ++i) shown = shown || shownButtons_[i] == id;
    // Example: with MB_YESNO, Escape sends IDCANCEL, which is not shown and there are two buttons,
    // so the dialog stays; with MB_OK, Escape ends it with IDOK.
    if (id == IDCANCEL && !shown) {
        // Escape and the close box: Cancel when there is one, OK when it is
        // the only button, otherwise nothing, as the system's message box.
        if (shownCount_ == 1 && shownButtons_[0] == IDOK) end(IDOK);
        return true;
    }
    if (!shown) return true;
    end(id);
    return true;
}

bool CSetupMessageDlg::onMessage(UINT msg, WPARAM wp, LPARAM /*lp*/, LRESULT* result) {
    // wp is nonzero when the dialog is being shown; sized_ keeps the caption, layout and beep to
    // the first showing.
    if (msg == WM_SHOWWINDOW && wp && !sized_) {
        sized_ = true;
        ::SetWindowTextW(hwnd(), SetupTextForWindow(caption_).c_str());
        SizeToText();
        ::MessageBeep(SoundFor(style_));
        if (style_ & MB_SETFOREGROUND) ::SetForegroundWindow(hwnd());
        // Returning false lets the dialog's default handling of WM_SHOWWINDOW go on.
        return false;
    }
    if (queryCancelAutoPlay_ != 0 && msg == queryCancelAutoPlay_ && IsWindowsNT()) {
        // Windows NT asks before it plays an inserted disk: not while setup asks for one.
        *result = 1;
        return true;
    }
    return false;
}

// Measures the template as laid out, asks LayOutMessageBox for new sizes and positions, then
// applies them. It needs shownButtons_ from onInitDialog, and the first button's width stands for
// all of them.
void CSetupMessageDlg::SizeToText() {
    HWND text = item(IDC_MESSAGE_TEXT);
    RECT textRect{}, dialogRect{}, client{}, button{};
    ::GetWindowRect(text, &textRect);
    ::GetWindowRect(hwnd(), &dialogRect);
    ::GetClientRect(hwnd(), &client);
    ::GetWindowRect(item(shownButtons_[0]), &button);

    MessageBoxMetrics m;
    m.textWidth = textRect.right - textRect.left;
    m.textHeight = textRect.bottom - textRect.top;
    m.dialogWidth = dialogRect.right - dialogRect.left;
    m.dialogHeight = dialogRect.bottom - dialogRect.top;
    // A client rectangle starts at 0, so right is its width.
    m.clientWidth = client.right;
    m.screenWidth = ::GetSystemMetrics(SM_CXSCREEN);
    m.buttonWidth = button.right - button.left;
    m.buttonCount = shownCount_;
    const MessageBoxLayout layout = LayOutMessageBox(m, text_);

    ::SetWindowPos(text, nullptr, 0, 0, layout.textWidth, layout.textHeight, SWP_NOMOVE | SWP_NOZORDER);
    // Buttons move to the layout's left edges and down by buttonsDown from where the template put
    // them; their size is kept.
    for (int i = 0; i < shownCount_; ++i) {
        HWND b = item(shownButtons_[i]);
        const RECT r = ClientRectOf(b, hwnd());
        ::SetWindowPos(b, nullptr, layout.buttonLeft[i], r.top + layout.buttonsDown, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    // Centred on the primary screen: a 1024 pixel screen and a 400 pixel dialog give x = 312.
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - layout.dialogWidth) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - layout.dialogHeight) / 2;
    ::SetWindowPos(hwnd(), nullptr, x, y, layout.dialogWidth, layout.dialogHeight, SWP_NOZORDER);
}

// The dialog lives only for the modal run; the result is the button id passed to end.
int SetupMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
    CSetupMessageDlg dialog(text, caption, style);
    return static_cast<int>(dialog.Run(owner));
}
