/*
 * Runs dialog boxes through one shared dialog procedure that routes each message to a Dialog
 * object's virtual handlers. The object pointer arrives with WM_INITDIALOG and is kept in
 * DWLP_USER until WM_NCDESTROY. Modal dialogs run inside DialogBoxParamW. Modeless ones join a
 * per-thread list that MessageLoop checks before dispatch, so keyboard navigation works in them.
 * AddDialogNote adds wrapped static text below a dialog's lowest control and grows the window to
 * fit it.
 */
#include "win32/dialog.h"

#include "win32/hresult.h"

namespace win {

namespace {

// The thread's modeless dialogs, newest first. A plain pointer is all a
// thread_local needs here: no destructor runs at thread end.
thread_local ModelessDialog* firstModeless = nullptr;

// Messages whose answer is the dialog procedure's return value itself.
bool ReturnsDirectly(UINT msg) {
    switch (msg) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG:
            return true;
    }
    return false;
}

}  // namespace

INT_PTR CALLBACK Dialog::procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // lp is the pointer passed to DialogBoxParamW or CreateDialogParamW. Messages that come before
    // WM_INITDIALOG, such as WM_SETFONT, find no pointer and get FALSE.
    if (msg == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Dialog*>(lp);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lp);
    }
    auto* self = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    INT_PTR result = FALSE;
    // An exception escaping a dialog procedure would cross system code, so it is reported and the
    // message answers FALSE.
    try {
        result = self->handle(msg, wp, lp);
    } catch (...) {
        ReportSwallowedException();
    }
    // The pointer is cleared before onFinalMessage, so no later message reaches the object; that
    // call is the last use of self here.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->hwnd_ = nullptr;
        self->onFinalMessage();
    }
    return result;
}

INT_PTR Dialog::handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG:
            return onInitDialog();
        case WM_COMMAND:
            // A handler that takes the command wins. Otherwise OK and Cancel close the dialog with
            // their id as the result.
            if (onCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp))) return TRUE;
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                end(LOWORD(wp));
                return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: {
            LRESULT r = 0;
            if (!onNotify(reinterpret_cast<NMHDR*>(lp), &r)) return FALSE;
            ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, r);
            return TRUE;
        }
        case WM_TIMER:
            onTimer(static_cast<UINT_PTR>(wp));
            return TRUE;
        case WM_DESTROY:
            onDestroy();
            return FALSE;
        case WM_NCDESTROY:
            return FALSE;
    }
    LRESULT result = 0;
    if (!onMessage(msg, wp, lp, &result)) return FALSE;
    // For these messages the system reads the procedure's return value instead of DWLP_MSGRESULT,
    // for example a brush for WM_CTLCOLORSTATIC.
    if (ReturnsDirectly(msg)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR ModalDialog::run(HINSTANCE instance, int templateId, HWND owner) {
    return ::DialogBoxParamW(instance, MAKEINTRESOURCEW(templateId), owner, &Dialog::procedure,
                             reinterpret_cast<LPARAM>(static_cast<Dialog*>(this)));
}

void ModalDialog::end(INT_PTR result) {
    if (hwnd()) ::EndDialog(hwnd(), result);
}

ModelessDialog::~ModelessDialog() {
    // The dialog is unlinked first, then DWLP_USER is cleared before DestroyWindow. The
    // destruction messages therefore find no object, and no handler runs on this half-destroyed
    // one.
    unlink();
    if (HWND h = hwnd()) {
        ::SetWindowLongPtrW(h, DWLP_USER, 0);
        ::DestroyWindow(h);
    }
}

HWND ModelessDialog::create(HINSTANCE instance, int templateId, HWND owner) {
    HWND h = ::CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), owner, &Dialog::procedure,
                                  reinterpret_cast<LPARAM>(static_cast<Dialog*>(this)));
    if (h) link();
    return h;
}

void ModelessDialog::end(INT_PTR) {
    unlink();
    if (hwnd()) ::DestroyWindow(hwnd());
}

void ModelessDialog::link() {
    if (linked_) return;
    next_ = firstModeless;
    firstModeless = this;
    linked_ = true;
}

void ModelessDialog::unlink() {
    if (!linked_) return;
    // The walk goes through pointers to the links, so removing the head and removing a later node
    // are the same step.
    for (ModelessDialog** p = &firstModeless; *p; p = &(*p)->next_) {
        if (*p == this) {
            *p = next_;
            break;
        }
    }
    next_ = nullptr;
    linked_ = false;
}

bool MessageLoop::preTranslate(MSG& msg) {
    // The list is searched newest first. The first dialog that is the message's window or one of
    // its ancestors decides, and no later dialog is tried.
    for (ModelessDialog* d = firstModeless; d; d = d->next_) {
        HWND h = d->hwnd();
        if (!h || (msg.hwnd != h && !::IsChild(h, msg.hwnd))) continue;
        bool consumed = false;
        try {
            consumed = d->preTranslateMessage(msg);
        } catch (...) {
            ReportSwallowedException();
        }
        return consumed || ::IsDialogMessageW(h, &msg);
    }
    return false;
}

int MessageLoop::run() {
    MSG msg;
    BOOL got;
    while ((got = ::GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) return -1;
        // A message that a modeless dialog took is neither translated nor dispatched.
        if (preTranslate(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // After WM_QUIT, its wParam is the exit code that was passed to PostQuitMessage.
    return static_cast<int>(msg.wParam);
}

bool MessageLoop::pumpPending() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        if (preTranslate(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return true;
}

int MessageLoop::waitPumping(const HANDLE* handles, DWORD count, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    for (;;) {
        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE) {
            // Unsigned subtraction keeps the elapsed time right when the tick counter wraps, after
            // about 49.7 days.
            const DWORD spent = ::GetTickCount() - start;
            if (spent >= timeoutMs) return -1;
            wait = timeoutMs - spent;
        }
        const DWORD r = ::MsgWaitForMultipleObjects(count, handles, FALSE, wait, QS_ALLINPUT);
        // Returns the index of the signaled handle. WAIT_OBJECT_0 + count means input arrived; it
        // is pumped, and the wait goes on with what is left of the timeout.
        if (r < WAIT_OBJECT_0 + count) return static_cast<int>(r - WAIT_OBJECT_0);
        if (r == WAIT_TIMEOUT) return -1;
        if (r == WAIT_FAILED) return -1;
        // A WM_QUIT met while pumping ends the wait with -1 and leaves the quit queued.
        if (!pumpPending()) return -1;
    }
}

namespace {

struct Lowest {
    HWND dialog;
    LONG bottom;
};

BOOL CALLBACK FindLowest(HWND child, LPARAM param) {
    // EnumChildWindows also visits grandchildren, and the parent test keeps them out. Rectangles
    // are mapped from screen to dialog client coordinates.
    auto* lowest = reinterpret_cast<Lowest*>(param);
    // The style, not IsWindowVisible: during WM_INITDIALOG the dialog itself is not shown yet.
    if (::GetParent(child) != lowest->dialog || !(::GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) return TRUE;
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, lowest->dialog, reinterpret_cast<POINT*>(&r), 2);
    if (r.bottom > lowest->bottom) lowest->bottom = r.bottom;
    return TRUE;
}

}  // namespace

HWND AddDialogNote(HWND dialog, int id, const std::wstring& text) {
    if (!dialog || text.empty()) return nullptr;
    Lowest lowest = {dialog, 0};
    ::EnumChildWindows(dialog, FindLowest, reinterpret_cast<LPARAM>(&lowest));
    RECT margin = {7, 7, 0, 0};  // the dialog units every template keeps to its edges
    ::MapDialogRect(dialog, &margin);
    RECT client;
    ::GetClientRect(dialog, &client);
    // The note spans the client width less one margin on each side.
    const LONG width = client.right - 2 * margin.left;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    RECT size = {0, 0, width, 0};
    HDC dc = ::GetDC(dialog);
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &size, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    if (old) ::SelectObject(dc, old);
    ::ReleaseDC(dialog, dc);
    const LONG top = lowest.bottom + margin.top;
    const LONG height = size.bottom - size.top;
    HWND note = ::CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                  margin.left, top, width, height, dialog,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (!note) return nullptr;
    if (font) ::SendMessageW(note, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The window grows by what the client area now needs below its old bottom.
    const LONG grow = top + height + margin.top - client.bottom;
    if (grow > 0) {
        RECT window;
        ::GetWindowRect(dialog, &window);
        ::SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + grow,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return note;
}

}  // namespace win
