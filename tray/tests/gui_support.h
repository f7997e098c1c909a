// What the tray tests need beyond the shared test support: hidden windows of
// a process, message boxes and menus of this very thread (closed from inside
// their modal loops), and started processes.
#pragma once
#include <windows.h>

#include <string>

#include "tests/support/win_test_support.h"

namespace traytest {

using kmtest::PumpUntil;

// A top-level window of process pid with class className (nullptr: any).
HWND FindProcessWindow(DWORD pid, const char* className, bool visibleOnly = true);

// The text of a message box (its static text).
std::string MessageBoxText(HWND box);

// Arranges that the next message box or menu this thread shows is read and
// closed from inside its modal loop. The result holds what was seen.
struct SeenModal {
    bool seen = false;
    std::string text;        // message box text
    HMENU menu = nullptr;    // a tracked popup menu (valid only while it shows)
    UINT defaultItem = ~0u;  // of the menu
    std::string openText;    // text of the menu's first item
    bool hasConfigure = false;
};
void CloseNextModal(SeenModal* seen);

// A started program with its process handle.
struct Process {
    PROCESS_INFORMATION info = {};
    ~Process();
    bool start(const std::string& exe, const std::string& args);
    // Waits for the exit; false on time-out. code receives the exit code.
    bool wait(DWORD timeoutMs, DWORD* code = nullptr);
    DWORD pid() const { return info.dwProcessId; }
};

}  // namespace traytest
