// The yardstick of tray-bench.sh (not a product): the least a dialog program
// with a tray icon does under the same Wine. A modeless dialog from a
// template in memory, the same first-version tray record, and the same log
// line kmtray writes when the shell took its icon; WM_CLOSE or command 32771
// ends it.
#include <windows.h>
#include <shellapi.h>

#include "win32/diagnostic_log.h"

namespace {

const UINT kIconId = 1280;

INT_PTR CALLBACK EmptyProc(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_CLOSE || (msg == WM_COMMAND && LOWORD(wp) == 32771)) {
        NOTIFYICONDATAA data = {};
        data.cbSize = NOTIFYICONDATAA_V1_SIZE;
        data.hWnd = dialog;
        data.uID = kIconId;
        ::Shell_NotifyIconA(NIM_DELETE, &data);
        ::DestroyWindow(dialog);
        ::PostQuitMessage(0);
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    win::DiagnosticLog log(win::UserLogFolder() + "\\emptydlg.log");
    struct {
        DLGTEMPLATE dialog;
        WORD menu, windowClass, title;
    } form = {};
    form.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    form.dialog.cx = 200;
    form.dialog.cy = 100;
    HWND dialog = ::CreateDialogIndirectParamA(instance, &form.dialog, nullptr, EmptyProc, 0);
    if (!dialog) return 1;
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = dialog;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_APP;
    data.hIcon = ::LoadIcon(nullptr, IDI_APPLICATION);
    ::lstrcpynA(data.szTip, "empty", sizeof data.szTip);
    if (::Shell_NotifyIconA(NIM_ADD, &data)) log.write(win::kLogInfo, "tray icon added");
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!::IsDialogMessageA(dialog, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    return 0;
}
