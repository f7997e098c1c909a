// kmtray's side of an update run's user interface: the progress notice,
// message boxes from the resource module, the automatic run's question and
// the two-page wizard.
#pragma once
#include <atomic>
#include <memory>

#include "updates/update_page2.h"
#include "updates/update_runner.h"
#include "updates/wizard_notice.h"
#include "updates/wizard_support.h"

class CUpdateWizardUi : public UpdateRunUi {
public:
    // resources: kmtray's resource module; caption: the application's name;
    // attentionMessage: what makes the tray dialog flash its icon.
    CUpdateWizardUi(HINSTANCE resources, const std::string& caption, UINT attentionMessage);
    ~CUpdateWizardUi() override;

    void ShowNotice() override;
    void CloseNotice() override;
    void ShowMessage(unsigned messageId, const std::string& insert) override;
    bool AskToShowUpdates(HWND trayDialog) override;
    bool ShowWizard(PWLServer& engine, std::vector<UpdateItem>& items, bool withFirstPage) override;
    bool WizardShown() override { return sheet_ != nullptr; }
    void BringWizardForward() override;
    void ForwardToWizard(UINT commandId) override;
    std::string EmptyDescription() override;
    bool InstallingOwnProduct() override { return page2_ && page2_->InstallingOwnProduct(); }

    HWND sheet() const { return sheet_; }

private:
    static int CALLBACK SheetCallback(HWND sheet, UINT msg, LPARAM lp);
    updates::WizardResources resources_;
    std::unique_ptr<CWizardNotice> notice_;
    std::atomic<HWND> sheet_{nullptr};  // read by tests from another thread
    UINT attentionMessage_;
    CUpdatePage2* page2_ = nullptr;  // while the wizard is shown
};
