// CUpdatePage2: the wizard's download and install page. It downloads the
// chosen items one after the other through the engine, then runs their
// installers one at a time and shows each outcome. The engine's callback
// only posts messages here, so every screen change happens on this thread;
// every wait keeps the message loop running.
#pragma once
#include <atomic>
#include <vector>

#include "external/pwlsrv/pwlsrv.h"
#include "updates/update_item.h"
#include "updates/wizard_support.h"
#include "win32/property_sheet_page.h"

class CUpdatePage2 : public win::PropertySheetPage {
public:
    enum : UINT { MsgProgress = 1280, MsgState = 1281, MsgFinished = 1282, MsgStopped = 1283, MsgFailed = 1284 };

    // restart: the run's flag, cleared here and set when the user agrees to restart.
    CUpdatePage2(PWLServer& engine, std::vector<UpdateItem>& items, bool& restart,
                 const updates::WizardResources& resources);
    ~CUpdatePage2() override;
    bool InstallingOwnProduct() const { return installingOwn_; }

protected:
    BOOL onInitDialog() override;
    void onTimer(UINT_PTR id) override;
    bool onNotify(NMHDR* header, LRESULT* result) override;
    bool onCommand(WORD id, WORD code, HWND control) override;
    bool onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

private:
    static int Progress(const char* name, unsigned long status, unsigned long result, unsigned long kind,
                                 unsigned long rate, unsigned long size, unsigned long done,
                                 unsigned long elapsedMs, void* context);
    void StartNextDownload();
    void BatchEnded();
    void OnDownloadEnded(UINT msg);
    void OnProgress(unsigned long done, unsigned long size, unsigned long rate);
    void InstallPhase();
    void EnterFinishedState();
    void CloseCancelled();
    bool OnQueryCancel();  // true: the wizard may close
    UpdateItem* RowItem(int row);
    void SetRow(int row, unsigned textId);
    void AllowClosing(bool allow);

    PWLServer& engine_;
    std::vector<UpdateItem>& items_;
    bool& restart_;
    const updates::WizardResources& resources_;
    HWND list_ = nullptr;
    int currentRow_ = -1;
    long shownState_ = -1;
    std::atomic<bool> stopRequested_{false};
    HANDLE download_ = nullptr;
    HANDLE install_ = nullptr;
    bool quitRequested_ = false;
    HANDLE cancelEvent_ = nullptr;
    bool abortRequested_ = false;
    HANDLE installWait_ = nullptr;
    unsigned long long bytesDoneBefore_ = 0;
    unsigned long long grandTotal_ = 0;
    bool finished_ = false;
    bool installingOwn_ = false;
};
