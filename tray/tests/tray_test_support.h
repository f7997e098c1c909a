// Helpers the tray tests share beyond the common test support: the settings
// key and files, message boxes and menus of this very thread
// (closed from inside their modal loops), and started processes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace kmtray {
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

// A document class's open command replaced while it lives ("KmTestDocument"
// for extension, e.g. ".htm" or ".txt"); the old class comes back after.
class OpenCommand {
public:
    OpenCommand(const char* extension, const std::string& command);
    ~OpenCommand();

private:
    std::string extension_;
    char saved_[260] = {};
    bool hadClass_ = false;
};

// This test program as a stand-in for the browser or the text editor: a
// command that starts it with "--km-record=FILE" as its first argument
// writes its other arguments, one a line, to FILE. The test programs' main
// calls RunAsRecorder first; true: it ran as the stand-in and ends.
std::string RecordFlag(const std::string& file);       // "--km-record=FILE"
std::string RecorderCommand(const std::string& file);  // this program and the flag
bool RunAsRecorder(int argc, char** argv);

// The tray records this program hands the shell while it lives (they still
// reach the shell): what kmtray's icon really shows.
class ShellRecords {
public:
    struct Record {
        DWORD message;
        HWND owner;
        UINT flags;
        std::string tip;  // the tip's bytes up to its terminator, within the 64 the record's first version holds
        bool tipEnds;     // a terminator within those 64 bytes
    };
    ShellRecords();
    ~ShellRecords();
    // The last record for owner's icon that set a tip; nullptr when none.
    const Record* lastTip(HWND owner) const;
    std::vector<Record> records;
};

}  // namespace traytest
}  // namespace kmtray
