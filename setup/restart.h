// Waiting for a started installer with the detection of a restart, and the
// thread that restarts Windows. The restart itself goes through a narrow
// seam: under Wine a real ExitWindowsEx would end every windowed process of
// the prefix, so tests install a recorder.
#pragma once
#include <windows.h>

// Waits for process (none: only the probe) or the end-session event (none:
// the process alone). Answers true when a restart is happening or due: the
// event came first, or the process ended with 1641, 3010 or
// kStatusIntermediateReboot, or (probe) the event is set within probeMs (five
// seconds; tests shorten it).
// A process that ends with another non-zero code: with exitCode its code is
// stored there and the wait goes on to the probe; without, the run ends with
// that code (SetupStatus thrown).
constexpr DWORD kRestartProbeMilliseconds = 5000;
bool WaitForLaunchedProcess(HANDLE process, HANDLE endSession, bool probe, DWORD* exitCode,
                            DWORD probeMs = kRestartProbeMilliseconds);

// True when the end-session event is set: Windows is ending the session, so
// a restart (setup's own or another program's) is under way.
bool SessionEnding(HANDLE endSession);

class SystemRestart {
public:
    virtual ~SystemRestart() = default;
    virtual bool EnableShutdownPrivilege() = 0;
    // Asks Windows to restart; false with error set when it refuses.
    virtual bool Restart(DWORD& error) = 0;
};

// Installs the process-wide seam (null: the system's own); answers the
// previous one.
SystemRestart* SetSystemRestart(SystemRestart* restart);

// The system's: the shutdown privilege of the process token enabled; success
// when the system reports no error afterwards.
bool EnableShutdownPrivilege();

// Starts RebootThread and keeps its handle; WaitForRebootThread waits for it
// at most milliseconds (the program waits 10000 before it ends).
bool StartRebootThread();
bool WaitForRebootThread(DWORD milliseconds);
DWORD WINAPI RebootThread(void*);
