// Driving kmtray's modal dialogs from inside their own loops, and the
// engine's settings as the options dialog sees them: shared by the dialog
// tests and the Group Policy test.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "raredaro.h"

namespace kmtray {
namespace traytest {

// Runs drive(dialog) once the modal dialog of this thread shows, from a
// thread timer that the dialog's own loop dispatches. drive ends the dialog.
inline std::function<void(HWND)> g_drive;

// Stops the enumeration at the first visible window of the standard dialog class "#32770" and
// stores it. A longer class name is cut to 15 characters and cannot match.
inline BOOL CALLBACK FindDialog(HWND hwnd, LPARAM out) {
    char cls[16] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0 && ::IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Looks only at this thread's top-level windows, so a dialog from another thread is never picked;
// gives null until the dialog is visible.
inline HWND ThisThreadDialog() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Polled until the dialog is visible. The timer is then killed and g_drive swapped out first, so
// drive runs once even if it pumps messages itself, and the window is painted before drive reads
// it.
inline void CALLBACK DriveTick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ThisThreadDialog();
    if (!dialog) return;
    ::KillTimer(nullptr, id);
    std::function<void(HWND)> drive;
    drive.swap(g_drive);
    ::UpdateWindow(dialog);
    drive(dialog);
}

// Sets a 30 ms thread timer, which the dialog's modal loop dispatches to DriveTick. After show
// returns, the timer and g_drive are cleared in case the dialog never appeared.
inline INT_PTR Driven(const std::function<INT_PTR()>& show, const std::function<void(HWND)>& drive) {
    g_drive = drive;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, DriveTick);
    const INT_PTR result = show();
    ::KillTimer(nullptr, timer);
    g_drive = nullptr;
    return result;
}

inline void Press(HWND dialog, int id) { ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
// Posts rather than sends, so the dialog ends from its own loop after drive returns.
inline void Close(HWND dialog, int id) { ::PostMessageA(dialog, WM_COMMAND, id, 0); }
inline bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
inline bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
// The zeroed 512-byte buffer yields an empty string when nothing can be read, and longer texts are
// cut.
inline std::string Text(HWND window) {
    char buffer[512] = {};
    ::GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}
inline std::string Text(HWND dialog, int id) { return Text(::GetDlgItem(dialog, id)); }

// The engine's settings as the options dialog sees them.
class FakeVolume : public IOKMStorageVolume {
public:
    unsigned short value[3] = {};  // percent, megabytes, files
    // Makes all four getters return E_FAIL; the setters still store and log.
    bool getterFails = false;
    // What GetSchedule reports; SetSchedule logs its arguments but leaves these unchanged.
    TScheduleZone zone = SZStartup;
    unsigned short hours = 0, days = 0;
    std::vector<std::string> calls;  // the setters, in order

    // Hands out this object for IUnknown and the volume interface only.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IOKMStorageVolume) return *out = nullptr, E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    // Fixed counts: the object is owned by the test, so Release never frees it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetVolume(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Raredaro(BSTR, BSTR*, unsigned char*, long*, long*, long*, TNumberType*, long*,
                                       TNumberType*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetSchedule(TScheduleZone z, unsigned short h, unsigned short d) override {
        calls.push_back("schedule " + std::to_string(z) + " " + std::to_string(h) + " " + std::to_string(d));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPercentFilesThreshold(unsigned short v) override { return set("percent", 0, v); }
    HRESULT STDMETHODCALLTYPE SetMBThreshold(unsigned short v) override { return set("mb", 1, v); }
    HRESULT STDMETHODCALLTYPE SetFilesThreshold(unsigned short v) override { return set("files", 2, v); }
    HRESULT STDMETHODCALLTYPE GetPercentFilesThreshold(unsigned short* v) override { return get(0, v); }
    HRESULT STDMETHODCALLTYPE GetMBThreshold(unsigned short* v) override { return get(1, v); }
    HRESULT STDMETHODCALLTYPE GetFilesThreshold(unsigned short* v) override { return get(2, v); }
    HRESULT STDMETHODCALLTYPE GetSchedule(TScheduleZone* z, unsigned short* h, unsigned short* d) override {
        if (getterFails) return E_FAIL;
        *z = zone, *h = hours, *d = days;
        return S_OK;
    }

private:
    // Stores before logging, so a later getter returns the value just set.
    HRESULT set(const char* what, int i, unsigned short v) {
        value[i] = v;
        calls.push_back(std::string(what) + " " + std::to_string(v));
        return S_OK;
    }
    HRESULT get(int i, unsigned short* v) {
        if (getterFails) return E_FAIL;
        *v = value[i];
        return S_OK;
    }
};

}  // namespace traytest
}  // namespace kmtray
