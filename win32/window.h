// The one way a window is bound to its C++ object: the class is registered
// once per module, the window is created with the object's address, which
// WM_NCCREATE stores before any other message arrives, and every message goes
// to a virtual handler behind an exception barrier.
#pragma once
#include <windows.h>

#include <functional>

namespace win {

struct WindowClass {
    const wchar_t* name;
    UINT style = 0;
    HCURSOR cursor = nullptr;  // the arrow when none
    HBRUSH background = nullptr;
    HICON icon = nullptr;
};

class WindowBase {
public:
    WindowBase() = default;
    // Destroys a window that is still there, without calling back into the
    // half-destroyed object.
    virtual ~WindowBase();
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // Registers the class in instance the first time, then creates the
    // window. False with the last error set when either fails.
    bool create(HINSTANCE instance, const WindowClass& cls, DWORD exStyle, const wchar_t* title, DWORD style,
                const RECT& position, HWND parent, HMENU menuOrId = nullptr);
    void destroy();
    HWND hwnd() const { return hwnd_; }

protected:
    // Every message of the window; the default procedure when not overridden.
    virtual LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp) { return defaultMessage(msg, wp, lp); }
    LRESULT defaultMessage(UINT msg, WPARAM wp, LPARAM lp) { return ::DefWindowProcW(hwnd_, msg, wp, lp); }
    // What the window answers when its handler threw (after the module's log
    // has the exception).
    virtual LRESULT onHandlerFailed(UINT msg, WPARAM wp, LPARAM lp) { return defaultMessage(msg, wp, lp); }
    // The window is gone (after WM_NCDESTROY); the object may delete itself here.
    virtual void onFinalMessage() {}

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND hwnd_ = nullptr;
};

// A hidden window whose messages go to a function: for objects that are not
// windows themselves but need a thread's message queue (cross-thread sends,
// posted work). Messages the function leaves go to the default procedure.
class MessageWindow : public WindowBase {
public:
    // true: handled, *result is the answer.
    using Handler = std::function<bool(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result)>;

    // A message-only style popup of class className, registered in instance.
    bool create(HINSTANCE instance, const wchar_t* className, Handler handler);

protected:
    LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    Handler handler_;
};

// An existing window (a dialog's control) whose messages come to an object
// first: the window procedure is replaced on attach and put back on detach,
// when the object goes or when the window is destroyed. Messages the object
// leaves go to the window's own procedure.
class SubclassedWindow {
public:
    SubclassedWindow() = default;
    virtual ~SubclassedWindow() { detach(); }
    SubclassedWindow(const SubclassedWindow&) = delete;
    SubclassedWindow& operator=(const SubclassedWindow&) = delete;

    // False (with the last error set) for no window or one already taken.
    bool attach(HWND hwnd);
    void detach();
    HWND hwnd() const { return hwnd_; }

protected:
    virtual LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp) { return defaultMessage(msg, wp, lp); }
    LRESULT defaultMessage(UINT msg, WPARAM wp, LPARAM lp) {
        return ::CallWindowProcW(original_, hwnd_, msg, wp, lp);
    }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    HWND hwnd_ = nullptr;
    WNDPROC original_ = nullptr;
};

}  // namespace win
