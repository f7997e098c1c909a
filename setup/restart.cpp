/*
 * Waits on a launched process and the session-end event to tell whether Windows is restarting, and
 * starts a restart on a thread of its own. RebootThread goes through the SystemRestart installed
 * with SetSystemRestart, or through SystemsRestart, which calls the system, when none is
 * installed. StartRebootThread keeps the thread's handle in g_rebootThread for
 * WaitForRebootThread.
 */
#include "restart.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "setup/platform.h"
#include "setup/core/run_status.h"
#include "setup/core/setup_log.h"
#include "win32/handle.h"

namespace {


class SystemsRestart : public SystemRestart {
public:
    bool EnableShutdownPrivilege() override { return ::EnableShutdownPrivilege(); }
    bool Restart(DWORD& error) override {
        if (::ExitWindowsEx(EWX_REBOOT, 0)) return true;
        error = ::GetLastError();
        return false;
    }
};

SystemsRestart g_system;
// SetSystemRestart swaps it atomically and returns the previous one, so a test can put it back;
// null returns to g_system.
std::atomic<SystemRestart*> g_restart{nullptr};
win::Handle g_rebootThread;

SystemRestart& Restarter() {
    SystemRestart* installed = g_restart.load();
    return installed ? *installed : g_system;
}

// Exit codes of the launched process that mean a restart is under way or needed.
bool RestartExitCode(DWORD code) {
    return code == kStatusRestartStarted || code == kStatusRestartRequired || code == kStatusIntermediateReboot;
}

}  // namespace

// Polls without waiting; a null handle means no session end.
bool SessionEnding(HANDLE endSession) {
    return endSession && ::WaitForSingleObject(endSession, 0) == WAIT_OBJECT_0;
}

bool WaitForLaunchedProcess(HANDLE process, HANDLE endSession, bool probe, DWORD* exitCode, DWORD probeMs) {
    if (process) {
        const HANDLE handles[] = {process, endSession};
        // WAIT_OBJECT_0 + 1 means endSession was signalled before the process ended.
        const DWORD result = endSession ? ::WaitForMultipleObjects(2, handles, FALSE, INFINITE)
                                        : ::WaitForSingleObject(process, INFINITE);
        if (result == WAIT_OBJECT_0 + 1) {
            SetupLogf("Reboot detected immediatedly. WaitResult = %08X", static_cast<unsigned>(result));
            return true;
        }
        if (result == WAIT_OBJECT_0) {
            DWORD code = 0;
            ::GetExitCodeProcess(process, &code);
            SetupLogf("Process completed with exit code: %08X", static_cast<unsigned>(code));
            if (exitCode) *exitCode = code;
            if (RestartExitCode(code)) {
                SetupLogf("Reboot detected immediatedly. WaitResult = %08X", static_cast<unsigned>(result));
                return true;
            }
            // With exitCode given, the caller judges a nonzero code; without it, any code other
            // than 0 or a restart code is thrown as SetupStatus.
            if (code != 0 && !exitCode) throw SetupStatus{code};
        }
    }
    // A null process skips to here. probe waits up to probeMs for endSession, and with no
    // endSession it counts as a timeout.
    if (probe) {
        SetupLog("Waiting five seconds for reboot!");
        const DWORD result = endSession ? ::WaitForSingleObject(endSession, probeMs) : WAIT_TIMEOUT;
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
            SetupLogf("Reboot detected! WaitResult = %08X", static_cast<unsigned>(result));
            return true;
        }
    }
    SetupLog("No reboot detected, continuing...");
    return false;
}

SystemRestart* SetSystemRestart(SystemRestart* restart) { return g_restart.exchange(restart); }

bool EnableShutdownPrivilege() {
    win::Handle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.put()))
        return false;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (!::LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid)) return false;
    ::SetLastError(ERROR_SUCCESS);
    ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
    return ::GetLastError() == ERROR_SUCCESS;
}

DWORD WINAPI RebootThread(void*) {
    // Windows 9x has no token privileges, so only NT asks for one.
    SystemRestart& restart = Restarter();
    if (IsWindowsNT()) restart.EnableShutdownPrivilege();  // a refusal shows in Restart's error
    SetupLog("Initiating Reboot...");
    DWORD error = 0;
    if (!restart.Restart(error)) SetupLog("ExitWindowsEx() failed with error code: " + std::to_string(error));
    SetupLog("Reboot initiated.");
    return 0;
}

bool StartRebootThread() {
    DWORD id = 0;
    g_rebootThread.reset(::CreateThread(nullptr, 0, &RebootThread, nullptr, 0, &id));
    // True when the thread was created.
    return g_rebootThread.valid();
}

bool WaitForRebootThread(DWORD milliseconds) {
    // True when no thread was started or when it ended within milliseconds.
    return !g_rebootThread.valid() || ::WaitForSingleObject(g_rebootThread.get(), milliseconds) == WAIT_OBJECT_0;
}
