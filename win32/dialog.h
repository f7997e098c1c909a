// Dialogs from a template resource whose messages go to virtual handlers of
// the owning object: ModalDialog runs to its end, ModelessDialog lives beside
// the thread's other windows and takes its keyboard through MessageLoop.
#pragma once
#include <windows.h>

#include <string>

namespace win {

class Dialog {
public:
    Dialog() = default;
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    HWND hwnd() const { return hwnd_; }
    HWND item(int id) const { return ::GetDlgItem(hwnd_, id); }
    // Ends a modal dialog with result, destroys a modeless one.
    virtual void end(INT_PTR result) = 0;

protected:
    // Return FALSE when the focus was set here.
    virtual BOOL onInitDialog() { return TRUE; }
    // true: handled. IDOK and IDCANCEL end the dialog when not handled.
    virtual bool onCommand(WORD /*id*/, WORD /*code*/, HWND /*control*/) { return false; }
    // true: handled, *result is the notification's answer.
    virtual bool onNotify(NMHDR* /*header*/, LRESULT* /*result*/) { return false; }
    virtual void onTimer(UINT_PTR /*id*/) {}
    // Any other message; true with *result set when handled. The result
    // reaches the sender the way the dialog manager expects for the message
    // (returned for WM_CTLCOLOR* and their kin, DWLP_MSGRESULT otherwise).
    virtual bool onMessage(UINT /*msg*/, WPARAM, LPARAM, LRESULT* /*result*/) { return false; }
    virtual void onDestroy() {}
    // The window is gone; a modeless dialog may delete itself here.
    virtual void onFinalMessage() {}

    static INT_PTR CALLBACK procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

private:
    INT_PTR handle(UINT msg, WPARAM wp, LPARAM lp);
    HWND hwnd_ = nullptr;
};

class ModalDialog : public Dialog {
public:
    // Runs the dialog to its end; -1 when it cannot be created.
    INT_PTR run(HINSTANCE instance, int templateId, HWND owner);
    void end(INT_PTR result) override;
};

class ModelessDialog : public Dialog {
public:
    ModelessDialog() = default;
    ~ModelessDialog() override;

    // Creates the dialog and returns at once; nullptr on failure.
    HWND create(HINSTANCE instance, int templateId, HWND owner);
    void end(INT_PTR result) override;

    // A message for this dialog or one of its controls, before the dialog
    // manager sees it; true: consumed (accelerators, tooltips relaying).
    virtual bool preTranslateMessage(MSG& /*msg*/) { return false; }

private:
    friend class MessageLoop;
    void link();
    void unlink();
    ModelessDialog* next_ = nullptr;
    bool linked_ = false;
};

// The thread's message loop. Each message goes first to the modeless dialog
// it belongs to (pre-translation, then IsDialogMessage), so Tab, Enter and
// Escape work in every modeless dialog of the thread.
class MessageLoop {
public:
    // Runs until WM_QUIT; returns its exit code.
    static int run();
    // Offers msg to the thread's modeless dialogs; true when one took it.
    // Loops of their own (waits that pump) call this before dispatching.
    static bool preTranslate(MSG& msg);
    // Handles every message waiting now; false once WM_QUIT was seen (it is
    // posted again for the outer loop).
    static bool pumpPending();
    // Waits until one of the handles is signalled or timeoutMs passes while
    // this thread's messages go on: a window thread never stops answering.
    // The index of the handle, or -1 (time-out, WM_QUIT, a failed wait).
    static int waitPumping(const HANDLE* handles, DWORD count, DWORD timeoutMs = INFINITE);
};

// A line of text (wrapped to the dialog's width) below every control of a
// dialog, which grows to hold it: a remark a template has no room for, such
// as that some settings are fixed. The static's id is id; nullptr on failure.
HWND AddDialogNote(HWND dialog, int id, const std::wstring& text);

}  // namespace win
