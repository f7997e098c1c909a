// Benchmark, not a test: kmtray's status window over the real engine on one
// volume, from the engine's TInitialize to the drive list complete, and what
// the window's thread spends of that time (the engine's events, the list
// updates, painting); the census itself runs on the engine's worker thread.
//   monitor_bench <trayrENU.dll> <raredaro.dll> DRIVE: [ROUNDS]
// Each round registers the engine afresh (no volume records, so the census
// runs) with every threshold off (no prompt interrupts the run).
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "external/trayr/trayr_ids.h"
#include "raredaro.h"  // made by widl
#include "tests/support/win_test_support.h"
#include "tray/banner_cfg.h"
#include "tray/drive_monitor.h"
#include "tray/monitor_dlg.h"
#include "tray/tray_app.h"
#include "win32/com_ptr.h"

using namespace kmtray;

namespace {

// Seconds on the performance counter; only the difference between two calls means anything. For
// example, a counter of 30,000,000 at a frequency of 10,000,000 gives 3.0.
double Now() {
    LARGE_INTEGER now, frequency;
    ::QueryPerformanceCounter(&now);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// FILETIME counts 100-nanosecond units, so dividing the joined 64-bit value by 1e7 gives seconds;
// 25,000,000 units gives 2.5.
double Seconds(const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

// User plus kernel time of this thread, in seconds.
double ThreadCpu() {
    FILETIME created, exited, kernel, user;
    // A failed query reads as 0 seconds.
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
}

// User plus kernel time of every thread of this process, in seconds.
double ProcessCpu() {
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    return Seconds(kernel) + Seconds(user);
}

// Turns off the engine's three thresholds through its COM volume object. It returns false when the
// object cannot be created, or when any setter fails, since && stops at the first failure.
bool ThresholdsOff() {
    win::ComPtr<IOKMStorageVolume> volume;
    if (FAILED(::CoCreateInstance(CLSID_TriggerRaredaroWarning, nullptr, CLSCTX_INPROC_SERVER, IID_IOKMStorageVolume,
                                  reinterpret_cast<void**>(volume.put()))))
        return false;
    return SUCCEEDED(volume->SetPercentFilesThreshold(0)) && SUCCEEDED(volume->SetFilesThreshold(0)) &&
           SUCCEEDED(volume->SetMBThreshold(0));
}

// The real drive monitor, with the start and its event handling timed.
class TimedMonitor : public kmtray::CDriveMonitor {
public:
    using CDriveMonitor::CDriveMonitor;
    // Saves the start time and both CPU baselines before the real connect runs, so a round's
    // elapsed and CPU figures are measured from this point.
    bool connect(HWND dialog) override {
        started = Now();
        cpuAtStart = ThreadCpu();
        processCpuAtStart = ProcessCpu();
        return CDriveMonitor::connect(dialog);
    }
    // Every message goes on to the real handler, but only the three engine event messages are
    // timed. Their time is added to eventSeconds and counted at index 0 for progress, 1 for drive
    // done and 2 for advice.
    bool handleMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override {
        const double t = Now();
        const bool handled = CDriveMonitor::handleMessage(msg, wp, lp, result);
        if (msg == CTrayDlg::WM_TRAY_PROGRESS || msg == CTrayDlg::WM_TRAY_DRIVE_DONE ||
            msg == CTrayDlg::WM_TRAY_ADVICE) {
            eventSeconds += Now() - t;
            ++events[msg == CTrayDlg::WM_TRAY_PROGRESS ? 0 : msg == CTrayDlg::WM_TRAY_DRIVE_DONE ? 1 : 2];
        }
        return handled;
    }
    double started = 0, cpuAtStart = 0, processCpuAtStart = 0, eventSeconds = 0;
    long events[3] = {};
};

// One round's figures, filled in by RunOnce; when the dialog cannot be created they stay zero and
// complete stays false.
struct Round {
    double elapsed = 0, threadCpu = 0, processCpu = 0, eventSeconds = 0, paintSeconds = 0, otherSeconds = 0;
    long events[3] = {}, paints = 0;
    long long files = 0;
    bool complete = false;
};

// Builds a status window over the timed monitor for one drive, with reports and banner.ini both in
// folder. It pumps this thread's messages until the list is complete or an hour has passed, then
// collects the figures.
Round RunOnce(HMODULE resources, char letter, const std::string& folder) {
    Round r;
    kmtray::ReportFolders reports;
    reports.program = std::wstring(folder.begin(), folder.end());
    reports.perUser = reports.program;
    TimedMonitor monitor(reports);
    monitor.setDriveLetters(std::string(1, letter));
    CTrayApp::Services services;
    services.engine = &monitor;
    CTrayApp app(::GetModuleHandleA(nullptr), services);
    app.useResources(resources, "Keepmark");
    CBannerCfg banners(folder);
    CTrayDlg::Params params;
    params.startHidden = false;  // shown, as "/n" shows it: painting is part of the cost
    params.quitOnDestroy = false;
    CMonitorDlg dialog(app, banners, params);
    if (!dialog.create()) return r;
    HWND list = ::GetDlgItem(dialog.hwnd(), IDC_DRIVE_LIST);
    // The round ends only when the census has stopped, the monitor holds exactly one drive, and
    // the list view shows one row, so the window's own update of the list falls inside the
    // measured time.
    const auto complete = [&] {
        return !monitor.scanning() && monitor.drives().size() == 1 && ListView_GetItemCount(list) == 1;
    };
    const double deadline = Now() + 3600;
    while (!complete() && Now() < deadline) {
        MSG msg;
        // PeekMessage, unlike GetMessage, lets complete() be checked again after each message. On
        // an empty queue, waiting up to 50 ms for input keeps the loop from spinning and still
        // checks again at least that often.
        if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            const double t = Now();
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
            const double spent = Now() - t;
            // Dispatch time is split into painting and everything else, engine events included.
            if (msg.message == WM_PAINT) {
                r.paintSeconds += spent;
                ++r.paints;
            } else {
                r.otherSeconds += spent;
            }
        } else {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }
    r.complete = complete();
    r.elapsed = Now() - monitor.started;
    // This thread's CPU time since connect; the process figure below also counts the engine's
    // worker thread, where the census runs.
    r.threadCpu = ThreadCpu() - monitor.cpuAtStart;
    r.processCpu = ProcessCpu() - monitor.processCpuAtStart;
    r.eventSeconds = monitor.eventSeconds;
    for (int i = 0; i < 3; ++i) r.events[i] = monitor.events[i];
    // The file count comes from the first, and here the only, drive.
    if (!monitor.drives().empty()) r.files = monitor.drives()[0].filesTotal;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || !argv[3][0]) {
        std::fprintf(stderr, "usage: monitor_bench <trayrENU.dll> <raredaro.dll> DRIVE: [ROUNDS]\n");
        return 2;
    }
    // Only the first character of the drive argument is used, in upper case, so "d:" gives 'D'.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argv[3][0])));
    // The default is 3 rounds. A value that is not a number, or is below 1, becomes 1, since atoi
    // returns 0 for text.
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    HMODULE resources = ::LoadLibraryA(argv[1]);
    // Only S_OK counts as success, so an OLE already set up on this thread (S_FALSE) also ends the
    // program.
    if (!resources || ::OleInitialize(nullptr) != S_OK) return 1;
    ::InitCommonControls();
    if (!CTrayApp::registerWindowClass(::GetModuleHandleA(nullptr))) return 1;
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    // The folder ends with a backslash, as CBannerCfg's folder constructor expects.
    const std::string folder = std::string(temp) + "km-monitor-bench\\";
    ::CreateDirectoryA(folder.c_str(), nullptr);

    std::printf("kmtray's status window on %c: (%d rounds), from TInitialize to the drive list complete\n", letter,
                rounds);
    std::printf("%-6s %9s %10s %12s %10s %9s %9s %9s %8s\n", "round", "files", "elapsed s", "UI thread s",
                "UI share", "events", "event s", "paints", "paint s");
    int status = 0;
    for (int i = 1; i <= rounds; ++i) {
        // A failed registration or setup stops every further round and ends the program with 1.
        if (!kmtest::RegisterServer(argv[2]) || !ThresholdsOff()) {
            std::fprintf(stderr, "monitor_bench: the engine could not be registered and set up\n");
            return 1;
        }
        const Round r = RunOnce(resources, letter, folder);
        // An incomplete round is still printed, but it makes the exit status 1.
        if (!r.complete) {
            std::fprintf(stderr, "monitor_bench: the drive list did not complete\n");
            status = 1;
        }
        // The UI share is thread CPU over elapsed time. For example, 0.5 s of CPU over 20 s prints
        // 2.50%, and a zero elapsed time prints 0.
        std::printf("%-6d %9lld %10.2f %12.3f %9.2f%% %9ld %9.3f %9ld %8.3f\n", i, r.files, r.elapsed, r.threadCpu,
                    r.elapsed > 0 ? 100.0 * r.threadCpu / r.elapsed : 0.0, r.events[0] + r.events[1] + r.events[2],
                    r.eventSeconds, r.paints, r.paintSeconds);
        std::printf("       (progress %ld, drive done %ld, advice %ld; other messages %.3f s; the whole process %.3f s CPU)\n",
                    r.events[0], r.events[1], r.events[2], r.otherSeconds, r.processCpu);
    }
    ::OleUninitialize();
    ::FreeLibrary(resources);
    // The status is 0 only when every round completed.
    return status;
}
