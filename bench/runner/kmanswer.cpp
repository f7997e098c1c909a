// Answers a message box of a running program from outside, as a user would:
//   kmanswer.exe PROGRAM.EXE BUTTON-ID [TIMEOUT-MS]
// Finds the program's process by its file name, waits for a visible message
// box of it (a dialog with a message box's text control, so the program's own
// dialogs are left alone), prints its text and presses the button. Exit 0
// when a box was answered, 1 when none came, 2 on bad arguments.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "win32/handle.h"

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;

std::vector<DWORD> ProcessesNamed(const wchar_t* name) {
    std::vector<DWORD> ids;
    win::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ids;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
        if (::lstrcmpiW(entry.szExeFile, name) == 0) ids.push_back(entry.th32ProcessID);
    return ids;
}

struct Search {
    std::vector<DWORD> processes;
    HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    bool ours = false;
    for (DWORD p : search->processes) ours = ours || p == pid;
    wchar_t cls[16] = {};
    ::GetClassNameW(window, cls, 16);
    if (ours && ::IsWindowVisible(window) && std::wcscmp(cls, L"#32770") == 0 &&
        ::GetDlgItem(window, kMessageBoxTextId)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fwprintf(stderr, L"usage: kmanswer PROGRAM.EXE BUTTON-ID [TIMEOUT-MS]\n");
        return 2;
    }
    const int button = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    const DWORD timeout = argc > 3 ? std::wcstoul(argv[3], nullptr, 10) : 10000;
    const DWORD start = ::GetTickCount();
    do {
        Search search;
        search.processes = ProcessesNamed(argv[1]);
        ::EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            wchar_t text[1024] = {};
            ::GetDlgItemTextW(search.found, kMessageBoxTextId, text, 1024);
            std::wprintf(L"%ls\n", text);
            ::PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
            return 0;
        }
        ::Sleep(200);
    } while (::GetTickCount() - start < timeout);
    return 1;
}
