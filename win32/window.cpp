/*
 * Ties C++ objects to Win32 windows and keeps C++ exceptions from crossing back into the system.
 * WindowBase registers one class procedure, passes this through CreateWindowExW, binds the object
 * to the handle's user data at WM_NCCREATE and unbinds it at WM_NCDESTROY, routing messages
 * between through a try block to onMessage. SubclassedWindow swaps an existing window's procedure,
 * finds its object through a window property, and restores the old procedure on detach or at
 * WM_NCDESTROY.
 */
#include "win32/window.h"

#include "win32/hresult.h"

namespace win {

WindowBase::~WindowBase() {
    // User data is cleared before DestroyWindow, so the messages destruction sends reach
    // DefWindowProc instead of an object being destroyed, and onFinalMessage is not called.
    if (hwnd_) {
        HWND hwnd = hwnd_;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        ::DestroyWindow(hwnd);
    }
}

bool WindowBase::create(HINSTANCE instance, const WindowClass& cls, DWORD exStyle, const wchar_t* title,
                        DWORD style, const RECT& position, HWND parent, HMENU menuOrId) {
    WNDCLASSW wc{};
    // A name already registered is reused only if it points at this procedure.
    if (!::GetClassInfoW(instance, cls.name, &wc)) {
        wc.style = cls.style;
        wc.lpfnWndProc = &WindowBase::procedure;
        wc.hInstance = instance;
        wc.hCursor = cls.cursor ? cls.cursor : ::LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = cls.background;
        wc.hIcon = cls.icon;
        wc.lpszClassName = cls.name;
        if (!::RegisterClassW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    } else if (wc.lpfnWndProc != &WindowBase::procedure) {
        // Another module or copy of the layer registered the name with its own procedure.
        ::SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return false;
    }
    HWND hwnd = ::CreateWindowExW(exStyle, cls.name, title, style, position.left, position.top,
                                  position.right - position.left, position.bottom - position.top, parent,
                                  menuOrId, instance, this);
    return hwnd != nullptr;
}

void WindowBase::destroy() {
    if (hwnd_) ::DestroyWindow(hwnd_);
}

LRESULT CALLBACK WindowBase::procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<WindowBase*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<WindowBase*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages before WM_NCCREATE, such as WM_GETMINMAXINFO, and after unbinding find no object
    // and get default handling.
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    LRESULT result;
    try {
        result = self->onMessage(msg, wp, lp);
    } catch (...) {
        ReportSwallowedException();
        try {
            result = self->onHandlerFailed(msg, wp, lp);
        } catch (...) {
            // If onHandlerFailed throws too, DefWindowProc gives the result.
            result = ::DefWindowProcW(hwnd, msg, wp, lp);
        }
    }
    // Unbinding comes after the handler saw WM_NCDESTROY, and hwnd_ is null before onFinalMessage,
    // so a destroy() there does nothing.
    if (msg == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        self->onFinalMessage();
    }
    return result;
}

bool MessageWindow::create(HINSTANCE instance, const wchar_t* className, Handler handler) {
    handler_ = std::move(handler);
    WindowClass cls{className};
    return WindowBase::create(instance, cls, 0, L"", WS_POPUP, RECT{0, 0, 0, 0}, nullptr);
}

LRESULT MessageWindow::onMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (handler_ && handler_(msg, wp, lp, &result)) return result;
    return defaultMessage(msg, wp, lp);
}

namespace {
const wchar_t kSubclassProperty[] = L"km.win.SubclassedWindow";
}

bool SubclassedWindow::attach(HWND hwnd) {
    // Refused for a null handle, an object already attached, or a window already carrying the
    // property.
    if (!hwnd || hwnd_ || ::GetPropW(hwnd, kSubclassProperty)) {
        ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (!::SetPropW(hwnd, kSubclassProperty, this)) return false;
    ::SetLastError(0);
    auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassedWindow::procedure)));
    if (!previous) {
        const DWORD error = ::GetLastError();
        ::RemovePropW(hwnd, kSubclassProperty);
        ::SetLastError(error ? error : ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    hwnd_ = hwnd;
    original_ = previous;
    return true;
}

void SubclassedWindow::detach() {
    if (!hwnd_) return;
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    ::RemovePropW(hwnd_, kSubclassProperty);
    hwnd_ = nullptr;
}

LRESULT CALLBACK SubclassedWindow::procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = static_cast<SubclassedWindow*>(::GetPropW(hwnd, kSubclassProperty));
    if (!self) return ::DefWindowProcW(hwnd, msg, wp, lp);
    const WNDPROC original = self->original_;
    LRESULT result;
    try {
        result = self->onMessage(msg, wp, lp);
    } catch (...) {
        ReportSwallowedException();
        // A throw hands the message to the window's original procedure instead.
        result = ::CallWindowProcW(original, hwnd, msg, wp, lp);
    }
    // Restores the original procedure and removes the property as the window goes away.
    if (msg == WM_NCDESTROY) self->detach();
    return result;
}

}  // namespace win
