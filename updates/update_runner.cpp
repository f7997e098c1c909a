/*
 * A process-wide runner that performs one update run at a time. Connect must supply the settings
 * and user-interface objects before Run does anything. Run builds the session settings, opens the
 * engine and passes it to RunWithEngine, which either installs downloads already waiting or checks
 * for new ones and shows the wizard. A busy flag, held by a scope object for the length of a run,
 * turns a second Run into a request to raise the wizard. ForwardCommand lets the tray route
 * commands to a shown wizard and records an exit request, which Run hands back when the run ends.
 */
#include "updates/update_runner.h"

#include "external/pwlsrv/core/encoding.h"
#include "external/trayr/trayr_ids.h"
#include "httpclient/ovhttp.h"
#include "updates/core/update_choices.h"
#include "updates/update_session.h"

namespace {

// Clears busy however the run ends.
class BusyScope {
public:
    // Every return from Run after this scope is built clears the flag, including the NotSetUp
    // returns. Copying is deleted so that only one scope ever resets it.
    explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
    ~BusyScope() { busy_ = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& busy_;
};

}  // namespace

// A function-local static, so the single runner is built on its first use.
CUpdateRunner& CUpdateRunner::instance() {
    static CUpdateRunner runner;
    return runner;
}

void CUpdateRunner::Connect(UpdateRunSettings* settings, UpdateRunUi* ui) {
    settings_ = settings;
    ui_ = ui;
}

CUpdateRunner::Result CUpdateRunner::Run(bool automatic, bool installPending, bool& exitRequested, HWND trayDialog,
                                           const std::string& productKey) {
    exitRequested = false;
    // A call during a run starts nothing: it only raises a shown wizard and reports Done.
    if (busy_) {
        if (ui_ && ui_->WizardShown()) ui_->BringWizardForward();
        return Done;
    }
    if (!settings_ || !ui_) return NotSetUp;
    BusyScope busy(busy_);
    // Reset for each run so that a request from an earlier wizard does not carry over.
    exitRequested_ = false;
    updates::SessionSettings session;
    if (!settings_->ReadServerUrl(session.serverUrl)) return NotSetUp;
    session.kmtrayFolder = settings_->KmtrayFolder();
    session.debugLevel = settings_->DebugLevel();
    updates::FindRunFolders(session.kmtrayFolder, session.dataFolder, session.downloadFolder);
    OVHTTPProxySettings proxy;
    const bool useProxy = settings_->ReadProxy(proxy);
    // proxy lives in this stack frame, so the pointer is only good until Run returns. The check,
    // the wizard and Terminate all happen before that.
    session.proxy = useProxy ? &proxy : nullptr;
    auto engine = updates::OpenEngine(session);
    if (!engine) return NotSetUp;
    const Result result = RunWithEngine(*engine, automatic, installPending, trayDialog, productKey);
    engine->Terminate();
    // Copied out after the wizard has closed, so an exit asked for through ForwardCommand during
    // the run reaches the caller.
    exitRequested = exitRequested_;
    return result;
}

CUpdateRunner::Result CUpdateRunner::RunWithEngine(PWLServer& engine, bool automatic, bool installPending, HWND trayDialog,
                                 const std::string& productKey) {
    std::vector<UpdateItem> items;
    const std::string emptyDescription = ui_->EmptyDescription();
    if (installPending) {
        if (!automatic) ui_->ShowNotice();
        const bool collected = updates::CollectPendingDownloads(engine, emptyDescription, items);
        if (!automatic) ui_->CloseNotice();
        // CollectPendingDownloads returns false when any single item could not be built, and that
        // alone skips the wizard.
        if (!collected || items.empty()) return Done;
        const bool restart = ui_->ShowWizard(engine, items, false);
        // The distributions are deleted after the wizard whatever the user chose.
        engine.GetDistributionManager()->DeleteAllDistributions();
        return restart ? Restart : Done;
    }
    if (!automatic) ui_->ShowNotice();
    const unsigned long result = updates::CheckForUpdates(engine, productKey);
    if (!automatic) ui_->CloseNotice();
    // An automatic run reports no failure at all; only a manual run shows the message.
    if (result != PWL_OK) {
        // An expired list names its date: a user whose clock is wrong can tell.
        const std::string expiry =
            result == PWL_MANIFEST_EXPIRED
                ? pwl::FormatUtcTimeForPeople(engine.GetDistributionManager()->GetRefusedManifestExpiry())
                : std::string();
        if (!automatic) ui_->ShowMessage(updates::CheckFailureMessage(result), expiry);
        return Done;
    }
    // The check succeeded but offered nothing to install.
    if (engine.GetDistributionManager()->GetDistributionList().empty()) {
        if (!automatic) ui_->ShowMessage(32867, std::string());
        return Done;
    }
    // An automatic run asks before showing the wizard; a manual run goes straight to it with the
    // first page included.
    if (automatic && !ui_->AskToShowUpdates(trayDialog)) return Done;
    return ui_->ShowWizard(engine, items, true) ? Restart : Done;
}

bool CUpdateRunner::ForwardCommand(UINT commandId) {
    if (!ui_ || !ui_->WizardShown()) return false;
    // The exit is swallowed: the result is true, so the caller treats it as handled, but nothing
    // is forwarded and exitRequested_ stays as it was.
    if (commandId == ID_TRAY_EXIT && ui_->InstallingOwnProduct()) return true;
    // Any forwarded command sets this flag, not only the exit command.
    exitRequested_ = true;
    ui_->ForwardToWizard(commandId);
    return true;
}
