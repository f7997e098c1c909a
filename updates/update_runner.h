// CUpdateRunner: one update run at a time for the whole process. It sets the
// engine up, runs the check or collects the pending downloads, lets the
// user interface show the wizard, and closes the engine again. What a run
// shows (the notice, messages, the question of an automatic run, the
// wizard) goes through UpdateRunUi; what it reads from kmtray's settings
// (banner.ini's "UpdateUrl", "DebugLevel", the proxy) through
// UpdateRunSettings. kmtray supplies both before the first run.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "external/pwlsrv/pwlsrv.h"
#include "updates/update_item.h"

class UpdateRunSettings {
public:
    virtual ~UpdateRunSettings() = default;
    virtual std::string KmtrayFolder() = 0;  // without a trailing backslash
    // False when banner.ini cannot be read.
    virtual bool ReadServerUrl(std::string& url) = 0;
    virtual int DebugLevel() = 0;
    // True, with the settings, when a proxy is in use.
    virtual bool ReadProxy(OVHTTPProxySettings& proxy) = 0;
};

class UpdateRunUi {
public:
    virtual ~UpdateRunUi() = default;
    virtual void ShowNotice() = 0;   // the progress notice with message 32865
    virtual void CloseNotice() = 0;
    // A message; insert fills its "%s" when the message has one.
    virtual void ShowMessage(unsigned messageId, const std::string& insert) = 0;
    // An automatic run found updates: beep, bring the tray dialog forward,
    // flash its icon and ask 32898; true for Yes.
    virtual bool AskToShowUpdates(HWND trayDialog) = 0;
    // The modal wizard, with the first page in a check run; true when the
    // user agreed at its end to restart the computer.
    virtual bool ShowWizard(PWLServer& engine, std::vector<UpdateItem>& items, bool withFirstPage) = 0;
    virtual bool WizardShown() = 0;
    virtual void BringWizardForward() = 0;
    // Sends the command to the wizard's active page.
    virtual void ForwardToWizard(UINT commandId) = 0;
    // True while the wizard installs Keepmark itself: that package asks
    // kmtray to exit, and this kmtray must stay to see the install end.
    virtual bool InstallingOwnProduct() { return false; }
    virtual std::string EmptyDescription() = 0;  // message text 32862
};

class CUpdateRunner {
public:
    enum Result { Done = 0, NotSetUp = 1, Restart = 2 };

    static CUpdateRunner& instance();
    void Connect(UpdateRunSettings* settings, UpdateRunUi* ui);

    Result Run(bool automatic, bool installPending, bool& exitRequested, HWND trayDialog, const std::string& productKey);
    // While the wizard is shown: exit requested, the command to its page, true;
    // an exit while Keepmark's own package installs is refused (true, nothing done).
    bool ForwardCommand(UINT commandId);
    bool busy() const { return busy_; }

private:
    Result RunWithEngine(PWLServer& engine, bool automatic, bool installPending, HWND trayDialog,
                      const std::string& productKey);

    UpdateRunSettings* settings_ = nullptr;
    UpdateRunUi* ui_ = nullptr;
    bool busy_ = false;
    bool exitRequested_ = false;
};
