// Benchmark driver for kmtray (not a test). "traybench <program.exe> [runs]
// [log name] [arguments]" times process start to tray icon (kmtray, or the
// empty dialog program with "emptydlg.log"); "--cycles N" drives N flashing cycles
// with repaints on the running instance (tray-bench.sh samples its resource
// use from outside, since Wine reports none across processes).
// "traybench --menu" opens the tray menu of the running kmtray, "--command ID"
// sends it a command (a dialog of it opens), "--close ID" ends the dialog it
// shows with button ID, "--exit" ends it (for screenshots).
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "external/trayr/trayr_ids.h"
#include "win32/diagnostic_log.h"

namespace {

const UINT kTrayIcon = 1280;
const UINT kAttention = 0x606;

// Another process cannot ask Wine's shell whether an icon is there (its
// NIM_MODIFY answers FALSE for icons of other processes), so the programs
// say it: the line "tray icon added" of their diagnostic log, asked for by
// KEEPMARK_LOG.
std::string LogPath(const std::string& name) { return win::UserLogFolder() + "\\" + name; }

unsigned long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    return ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a) ? a.nFileSizeLow : 0;
}

bool IconLineSince(const std::string& path, unsigned long offset, DWORD pid) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::string text(64 * 1024, '\0');
    DWORD n = 0;
    ::SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN);
    ::ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &n, nullptr);
    ::CloseHandle(file);
    text.resize(n);
    char who[40];
    std::snprintf(who, sizeof who, "[pid %lu ", pid);
    const size_t at = text.find(who);
    return at != std::string::npos && text.find("tray icon added", at) != std::string::npos;
}

bool WaitForIcon(const std::string& log, unsigned long offset, DWORD pid, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        if (IconLineSince(log, offset, pid)) return true;
        ::Sleep(1);
    }
    return false;
}

BOOL CALLBACK PostExit(HWND window, LPARAM pid) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(pid)) ::PostMessageA(window, WM_COMMAND, 32771, 0);
    return TRUE;
}

double Ms(const LARGE_INTEGER& a, const LARGE_INTEGER& b, const LARGE_INTEGER& f) {
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: traybench <kmtray.exe> [runs]\n");
        return 2;
    }
    const std::string exe = argv[1];
    if (exe == "--menu") {
        HWND tray = ::FindWindowA(KM_TRAY_WINDOW_CLASS, nullptr);
        if (!tray) return 1;
        ::PostMessageA(tray, 0x500, kTrayIcon, WM_RBUTTONDOWN);
        return 0;
    }
    if (exe == "--command" && argc > 2) {
        HWND tray = ::FindWindowA(KM_TRAY_WINDOW_CLASS, nullptr);
        if (!tray) return 1;
        ::PostMessageA(tray, WM_COMMAND, static_cast<WPARAM>(std::atoi(argv[2])), 0);
        return 0;
    }
    if (exe == "--close" && argc > 2) {
        // The one program on the screenshots' display is kmtray: its dialog is the visible one.
        HWND dialog = ::FindWindowA("#32770", nullptr);
        while (dialog && !::IsWindowVisible(dialog)) dialog = ::FindWindowExA(nullptr, dialog, "#32770", nullptr);
        if (!dialog) return 1;
        ::PostMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(std::atoi(argv[2])), 0);
        return 0;
    }
    if (exe == "--cycles") {
        // Flashing cycles with repaints on the running kmtray: the attention
        // message, ten timer steps, and the window shown or hidden and redrawn.
        HWND tray = ::FindWindowA(KM_TRAY_WINDOW_CLASS, nullptr);
        if (!tray) return 1;
        const int cycles = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            ::SendMessageA(tray, kAttention, 0, 0);
            for (int step = 0; step < 10; ++step) ::SendMessageA(tray, WM_TIMER, 5, 0);
            ::ShowWindow(tray, cycle % 2 ? SW_HIDE : SW_SHOWNOACTIVATE);
            ::RedrawWindow(tray, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        return 0;
    }
    if (exe == "--exit") {
        HWND tray = ::FindWindowA(KM_TRAY_WINDOW_CLASS, nullptr);
        if (tray) ::PostMessageA(tray, WM_COMMAND, 32771, 0);
        return tray ? 0 : 1;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    // The program's log: kmtray.log, or the one named after the runs.
    const std::string log = LogPath(argc > 3 ? argv[3] : "kmtray.log");
    ::SetEnvironmentVariableA("KEEPMARK_LOG", "2");
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        std::string line = "\"" + exe + "\"";
        if (argc > 4) line += std::string(" ") + argv[4];
        LARGE_INTEGER t0, t1;
        const unsigned long offset = FileSize(log);
        ::QueryPerformanceCounter(&t0);
        if (!::CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process)) {
            std::fprintf(stderr, "cannot start %s\n", exe.c_str());
            return 1;
        }
        const bool icon = WaitForIcon(log, offset, process.dwProcessId, 30000);
        ::QueryPerformanceCounter(&t1);
        if (!icon) {
            std::fprintf(stderr, "no tray icon line in %s\n", log.c_str());
            ::TerminateProcess(process.hProcess, 1);
            return 1;
        }
        times.push_back(Ms(t0, t1, frequency));
        ::EnumWindows(PostExit, static_cast<LPARAM>(process.dwProcessId));
        ::WaitForSingleObject(process.hProcess, 30000);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    std::sort(times.begin(), times.end());
    std::printf("start to tray icon, %d runs: median %.1f ms (min %.1f, max %.1f)\n", runs,
                times[times.size() / 2], times.front(), times.back());
    return 0;
}
