// The install sequence: the worker routine that runs every step in order and
// turns the way it ends into the run's status, and the bookkeeping around it
// (one run per setup description, the restart shortcut, the end).
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

class CInstaller;
class CSetupCommandLine;

// Posted by the worker to the dialog at its end: wParam 0, lParam the status.
constexpr UINT WM_ENDSETUPDIALOG = WM_USER + 1;
// Posted by the worker while it waits for an installer (wParam 1) and after
// (wParam 0), so the dialog can tell Windows why the session should not end.
constexpr UINT WM_SETUPINSTALLING = WM_USER + 3;

// The waiting dialog as the worker sees it: its window, the event set when
// Windows ends the session, and the event the worker sets when it is done.
struct SetupWorkerDialog {
    HWND window = nullptr;
    HANDLE endSession = nullptr;
    HANDLE finish = nullptr;
};

struct WorkerThreadParams {
    SetupWorkerDialog* dialog = nullptr;  // none in a silent run
    CInstaller* installer = nullptr;
};

// Runs the whole sequence and answers the status (also the exit code).
std::uint32_t SetupWorkerThread(WorkerThreadParams* params);

// The program file is the module, the arguments what follows the program
// name on the process command line; the folder ends in "\".
void SplitCommandLine(std::string& programFile, std::string& arguments, std::string& setupFolder);

// None when another run of the same setup description holds it.
HANDLE AcquireInstanceMutex(const std::string& setupFileName);

// The program and arguments a restart shortcut starts: the program from the
// source folder now in use (the temporary copy once made), and the copy state.
void AdjustRestartSettings(const CSetupCommandLine& commandLine, std::string& programFile, std::string& arguments);
