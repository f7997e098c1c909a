// The setup program: the silent run on the main thread, or the waiting
// dialog with the install sequence on a worker thread beside it.
#pragma once
#include <windows.h>

#include <memory>

#include "setup/installer.h"
#include "setup/setup_dialog.h"
#include "setup/setup_worker.h"
#include "win32/handle.h"

// The waiting dialog while the worker runs: it starts the worker when first
// shown, cannot be closed by the user, lets Windows end the session only
// after the worker's bookkeeping, and ends with the worker's status.
class CSetupRunDlg : public CSetupDlg {
public:
    CSetupRunDlg();
    ~CSetupRunDlg() override;
    // Shows the dialog and pumps messages until the worker ends it.
    std::uint32_t Run();
    void end(INT_PTR result) override;

protected:
    BOOL onInitDialog() override;
    bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

private:
    void StartWorker();
    void EndWith(LPARAM status);

    win::Handle endSession_;
    win::Handle finish_;
    win::Handle thread_;
    std::unique_ptr<CInstaller> installer_;
    SetupWorkerDialog workerDialog_;
    WorkerThreadParams params_;
    UINT queryCancelAutoPlay_ = 0;
    bool started_ = false;
    bool ended_ = false;
    std::uint32_t status_ = 0;
};

class CSetupApp {
public:
    // Runs the whole program; false always (no message loop of its own
    // follows). A non-zero status ends the process with it as exit code.
    bool InitInstance();

private:
    DWORD savedAutoRun_ = 0x95;
};
