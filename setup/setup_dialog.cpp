/*
 * Creates the waiting dialog from the IDD_SETUP template. It fills the title and text from setup
 * messages, sets both icon sizes, gives the progress bar a 0 to 100 range and centres the window.
 * ShowProgress and HideProgress then switch the bar on and off.
 */
#include "setup_dialog.h"

#include <commctrl.h>

#include "setup/core/messages.h"
#include "setup/setup_language.h"
#include "setup/setup_resource.h"

HWND CSetupDlg::Create(HWND owner) {
    // The progress bar's window class must be registered before the template creates its control.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    return create(::GetModuleHandleW(nullptr), IDD_SETUP, owner);
}

BOOL CSetupDlg::onInitDialog() {
    std::string title, text;
    LoadSetupMessage(kMsgTitle, title);
    LoadSetupMessage(kMsgWaiting, text);
    // A title "T" with file name "a.ini" becomes "T - a.ini".
    if (!setupFileName_.empty()) title += " - " + setupFileName_;
    ::SetWindowTextW(hwnd(), SetupTextForWindow(title).c_str());
    ::SetDlgItemTextW(hwnd(), IDC_WAIT_TEXT, SetupTextForWindow(text).c_str());
    // Both sizes: the small one is the title bar's and the taskbar's.
    const HINSTANCE module = ::GetModuleHandleW(nullptr);
    ::SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(::LoadIconW(module, MAKEINTRESOURCEW(IDI_SETUP))));
    ::SendMessageW(hwnd(), WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(::LoadImageW(module, MAKEINTRESOURCEW(IDI_SETUP), IMAGE_ICON,
                                                         ::GetSystemMetrics(SM_CXSMICON),
                                                         ::GetSystemMetrics(SM_CYSMICON), LR_SHARED)));
    ::SendDlgItemMessageW(hwnd(), IDC_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    // Centred on the screen, as the first thing a user sees of setup.
    RECT r{};
    ::GetWindowRect(hwnd(), &r);
    ::SetWindowPos(hwnd(), nullptr, (::GetSystemMetrics(SM_CXSCREEN) - (r.right - r.left)) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return TRUE;
}

// The position is set before the bar is shown, so the bar appears already at the new value.
void CSetupDlg::ShowProgress(int percent) {
    ::SendDlgItemMessageW(hwnd(), IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    ::ShowWindow(item(IDC_PROGRESS), SW_SHOW);
}

void CSetupDlg::HideProgress() { ::ShowWindow(item(IDC_PROGRESS), SW_HIDE); }
