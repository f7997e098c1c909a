// Helpers the tray tests share beyond the common test support: the settings
// key and files, message boxes and menus of this very thread
// (closed from inside their modal loops), and started processes.
#pragma once
#include <windows.h>

#include <string>

namespace traytest {

// Creates the settings key (the installer's job) empty, and removes it again.
void ResetSettingsKey();
void RemoveSettingsKey();
void SetRaw(const char* name, DWORD type, const void* data, DWORD size);
bool HasValue(const char* name);
DWORD ValueType(const char* name, DWORD* size);

void WriteFile(const std::string& path, const std::string& text);
std::string ExeFolder();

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
