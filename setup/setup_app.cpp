#include "setup_app.h"

#include <string>

#include "setup/core/command_line.h"
#include "setup/core/internal_error.h"
#include "setup/core/messages.h"
#include "setup/platform.h"
#include "setup/setup_language.h"
#include "setup/wide_calls.h"
#include "setup/restart.h"
#include "setup/core/setup_log.h"
#include "setup/setup_log_file.h"
#include "win32/dialog.h"

namespace {

DWORD WINAPI WorkerEntry(void* params) { return SetupWorkerThread(static_cast<WorkerThreadParams*>(params)); }

const char kExplorerPolicies[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

// How long the session's end waits for the worker's bookkeeping (the restart
// shortcut); Windows ends a process that takes much longer anyway.
constexpr DWORD kEndSessionWaitMilliseconds = 5000;

// Vista and later show why a program holds up the session's end; the
// functions are looked up, since Windows XP has none.
void ShowShutdownReason(HWND window, bool installing) {
    using Create = BOOL(WINAPI*)(HWND, LPCWSTR);
    using Destroy = BOOL(WINAPI*)(HWND);
    if (installing) {
        auto create = reinterpret_cast<Create>(
            reinterpret_cast<void*>(SystemModuleProc("user32.dll", "ShutdownBlockReasonCreate")));
        if (!create) return;
        std::string text;
        LoadSetupMessage(kMsgWaiting, text);
        if (create(window, SetupTextForWindow(text).c_str())) SetupLog("UI Shutdown block reason set");
    } else if (auto destroy = reinterpret_cast<Destroy>(
                   reinterpret_cast<void*>(SystemModuleProc("user32.dll", "ShutdownBlockReasonDestroy")))) {
        destroy(window);
    }
}

// Decided before the worker loads the setup description, from the same reading
// of the arguments.
bool IsSilent(const char* processCommandLine) {
    CSetupCommandLine line;
    line.ParseWithoutSetupData(ArgumentsOf(processCommandLine).c_str());
    return line.IsSilentRun();
}

}  // namespace

CSetupRunDlg::CSetupRunDlg()
    : endSession_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), finish_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CSetupRunDlg::~CSetupRunDlg() {
    // The worker posts its end last; it is gone before its objects are.
    if (thread_) ::WaitForSingleObject(thread_.get(), INFINITE);
}

BOOL CSetupRunDlg::onInitDialog() {
    const BOOL focus = CSetupDlg::onInitDialog();
    ::EnableMenuItem(::GetSystemMenu(hwnd(), FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    queryCancelAutoPlay_ = ::RegisterWindowMessageW(L"QueryCancelAutoPlay");
    return focus;
}

void CSetupRunDlg::StartWorker() {
    installer_ = std::make_unique<CInstaller>(hwnd(), endSession_.get());
    workerDialog_ = {hwnd(), endSession_.get(), finish_.get()};
    params_ = {&workerDialog_, installer_.get()};
    DWORD id = 0;
    thread_.reset(::CreateThread(nullptr, 0, WorkerEntry, &params_, 0, &id));
    if (!thread_) EndWith(static_cast<LPARAM>(HResultFromSystemError(::GetLastError())));
}

void CSetupRunDlg::EndWith(LPARAM status) {
    ::Sleep(200);
    end(status);
}

void CSetupRunDlg::end(INT_PTR result) {
    status_ = static_cast<std::uint32_t>(result);
    ended_ = true;
    CSetupDlg::end(result);
    // Ended inside a sent message (WM_ENDSESSION), GetMessage would go on
    // waiting for a posted one: this one lets Run see the end.
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
}

bool CSetupRunDlg::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    switch (msg) {
        case WM_SHOWWINDOW:
            if (!started_) {
                started_ = true;
                StartWorker();
            }
            return false;
        case WM_ENDSETUPDIALOG:
            SetupLog("UI Received WM_ENDSETUPDIALOG message");
            EndWith(lp);
            return true;
        case WM_CLOSE:
            return true;
        case WM_QUERYENDSESSION:
            // Only a question: another program may still refuse, and the
            // install goes on then. Nothing is decided until WM_ENDSESSION.
            SetupLog("UI Received WM_QUERYENDSESSION message");
            *result = TRUE;
            return true;
        case WM_ENDSESSION: {
            SetupLog("UI Received WM_ENDSESSION message");
            if (!wp) {
                SetupLog("UI The session goes on");
                return true;
            }
            // The session ends: the worker takes it as a restart and keeps
            // the restart shortcut, for as long as Windows waits.
            ::SetEvent(endSession_.get());
            if (::WaitForSingleObject(finish_.get(), kEndSessionWaitMilliseconds) != WAIT_OBJECT_0) {
                SetupLog("UI The worker did not finish before the session's end");
                return true;
            }
            SetupLog("UI Finish event was signalled");
            MSG pending;
            if (::PeekMessageW(&pending, hwnd(), WM_ENDSETUPDIALOG, WM_ENDSETUPDIALOG, PM_REMOVE)) {
                SetupLog("UI Dequeued WM_ENDSETUPDIALOG message");
                EndWith(pending.lParam);
            }
            return true;
        }
        case WM_SETUPINSTALLING:
            ShowShutdownReason(hwnd(), wp != 0);
            return true;
        case WM_USER + 2: {
            MSG pending;
            const bool ending = ::PeekMessageW(&pending, nullptr, WM_QUERYENDSESSION, WM_QUERYENDSESSION, PM_NOREMOVE) ||
                                ::PeekMessageW(&pending, nullptr, WM_ENDSESSION, WM_ENDSESSION, PM_NOREMOVE);
            if (ending) ::SetEvent(endSession_.get());
            *result = ending ? 1 : 0;
            return true;
        }
        default:
            if (msg != 0 && msg == queryCancelAutoPlay_ && IsWindowsNT()) {
                *result = 1;
                return true;
            }
            return false;
    }
}

std::uint32_t CSetupRunDlg::Run() {
    if (!Create(nullptr)) return HResultFromSystemError(::GetLastError());
    MSG msg;
    while (!ended_ && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (win::MessageLoop::preTranslate(msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return status_;
}

bool CSetupApp::InitInstance() {
    InstallSetupLogFromEnvironment();
    std::uint32_t status = 0;
    if (IsSilent(::GetCommandLineA())) {
        CInstaller installer(nullptr, nullptr);
        WorkerThreadParams params{nullptr, &installer};
        status = SetupWorkerThread(&params);
    } else {
        // Windows 9x: no AutoRun of an inserted disk while setup runs.
        HKEY policies = nullptr;
        const bool nine = IsWindows9x() &&
                          ::RegCreateKeyExA(HKEY_CURRENT_USER, kExplorerPolicies, 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, &policies, nullptr) == ERROR_SUCCESS;
        if (nine) {
            DWORD value = 0, size = sizeof value;
            if (::RegQueryValueExA(policies, "NoDriveTypeAutoRun", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                   &size) == ERROR_SUCCESS) {
                savedAutoRun_ = value;
                const DWORD off = 0xFF;
                ::RegSetValueExA(policies, "NoDriveTypeAutoRun", 0, REG_BINARY, reinterpret_cast<const BYTE*>(&off),
                                 sizeof off);
            }
            ::RegFlushKey(policies);
            ::RegCloseKey(policies);
        }
        {
            CSetupRunDlg dialog;
            status = dialog.Run();
        }
        if (nine && ::RegOpenKeyExA(HKEY_CURRENT_USER, kExplorerPolicies, 0, KEY_ALL_ACCESS, &policies) ==
                        ERROR_SUCCESS) {
            ::RegSetValueExA(policies, "NoDriveTypeAutoRun", 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(&savedAutoRun_), sizeof savedAutoRun_);
            ::RegCloseKey(policies);
        }
    }
    WaitForRebootThread(10000);
    if (status != 0) ::ExitProcess(status);
    return false;
}
