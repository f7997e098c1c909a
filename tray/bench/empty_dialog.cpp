// The yardstick of tray-bench.sh (not a product): the least a dialog program
// with a tray icon does under the same Wine. A modeless dialog from a
// template in memory, the same first-version tray record, and the same log
// line kmtray writes when the shell took its icon; WM_CLOSE or command 32771
// ends it.
// With "/controls" it also pays what the platform charges any program with a
// list view and a worker thread, so that kmtray's own part of its memory
// shows: the common controls (and with them the visual-style theme Wine
// loads) and a second thread (Wine writes about 1 MB of every thread's stack
// at its start).
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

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

DWORD WINAPI WaitForEnd(void* event) {
    ::WaitForSingleObject(event, INFINITE);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    win::DiagnosticLog log(win::UserLogFolder() + "\\emptydlg.log");
    const bool controls = std::strstr(commandLine, "/controls") != nullptr;
    struct {
        DLGTEMPLATE dialog;
        WORD menu, windowClass, title;
    } form = {};
    form.dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    form.dialog.cx = 200;
    form.dialog.cy = 100;
    HWND dialog = ::CreateDialogIndirectParamA(instance, &form.dialog, nullptr, EmptyProc, 0);
    if (!dialog) return 1;
    HANDLE end = nullptr, worker = nullptr;
    if (controls) {
        // Loaded here, so that the plain yardstick does not load it.
        typedef BOOL(WINAPI * InitControls)(const INITCOMMONCONTROLSEX*);
        INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_LISTVIEW_CLASSES};
        if (HMODULE comctl = ::LoadLibraryA("comctl32.dll"))
            if (FARPROC found = ::GetProcAddress(comctl, "InitCommonControlsEx"))
                reinterpret_cast<InitControls>(reinterpret_cast<void*>(found))(&classes);
        ::CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10, 10, 200, 100,
                          dialog, nullptr, instance, nullptr);
        end = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        worker = ::CreateThread(nullptr, 0, &WaitForEnd, end, 0, nullptr);
    }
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
    if (worker) {
        ::SetEvent(end);
        ::WaitForSingleObject(worker, INFINITE);
        ::CloseHandle(worker);
    }
    if (end) ::CloseHandle(end);
    return 0;
}
