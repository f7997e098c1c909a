// Benchmark driver for kmtray (not a test). "traybench <kmtray.exe> [runs]"
// times process start to tray icon; "--cycles N" drives N flashing cycles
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

namespace {

const UINT kTrayIcon = 1280;
const UINT kAttention = 0x606;

bool IconPresent(HWND tray) {
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = tray;
    data.uID = kTrayIcon;
    data.uFlags = 0;  // changes nothing; succeeds only when the icon exists
    return ::Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

HWND WaitForTray(DWORD pid, DWORD timeoutMs) {
    const DWORD start = ::GetTickCount();
    while (::GetTickCount() - start < timeoutMs) {
        for (HWND w = ::FindWindowA("KeepmarkWndClass", nullptr); w;
             w = ::FindWindowExA(nullptr, w, "KeepmarkWndClass", nullptr)) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(w, &owner);
            if (owner == pid && IconPresent(w)) return w;
        }
        ::Sleep(1);
    }
    return nullptr;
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
        HWND tray = ::FindWindowA("KeepmarkWndClass", nullptr);
        if (!tray) return 1;
        ::PostMessageA(tray, 0x500, kTrayIcon, WM_RBUTTONDOWN);
        return 0;
    }
    if (exe == "--command" && argc > 2) {
        HWND tray = ::FindWindowA("KeepmarkWndClass", nullptr);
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
        HWND tray = ::FindWindowA("KeepmarkWndClass", nullptr);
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
        HWND tray = ::FindWindowA("KeepmarkWndClass", nullptr);
        if (tray) ::PostMessageA(tray, WM_COMMAND, 32771, 0);
        return tray ? 0 : 1;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        std::string line = "\"" + exe + "\"";
        LARGE_INTEGER t0, t1;
        ::QueryPerformanceCounter(&t0);
        if (!::CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process)) {
            std::fprintf(stderr, "cannot start %s\n", exe.c_str());
            return 1;
        }
        HWND tray = WaitForTray(process.dwProcessId, 30000);
        ::QueryPerformanceCounter(&t1);
        if (!tray) {
            std::fprintf(stderr, "no tray icon\n");
            ::TerminateProcess(process.hProcess, 1);
            return 1;
        }
        times.push_back(Ms(t0, t1, frequency));
        ::SendMessageA(tray, WM_COMMAND, 32771, 0);
        ::WaitForSingleObject(process.hProcess, 30000);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    std::sort(times.begin(), times.end());
    std::printf("start to tray icon, %d runs: median %.1f ms (min %.1f, max %.1f)\n", runs,
                times[times.size() / 2], times.front(), times.back());
    return 0;
}
