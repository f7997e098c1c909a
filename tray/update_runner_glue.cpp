// The application's update runs on the real CUpdateRunner (kmtray's settings: banner.ini's
// "UpdateUrl", "DebugLevel", the proxy; its wizard) and the online pages.
#include "tray/services.h"

#include <memory>

#include "httpclient/ovhttp.h"
#include "tray/banner_cfg.h"
#include "tray/proxy_settings.h"
#include "tray/settings.h"
#include "tray/tray_dlg.h"
#include "updates/online_page.h"
#include "updates/update_runner.h"
#include "updates/wizard_ui.h"

namespace kmtray {

namespace {

// kmtray's folder as the update engine and the online pages take it: no final separator.
std::string FolderWithoutSeparator() {
    // Trims one trailing backslash, so "C:\KM\" becomes "C:\KM"; an empty folder stays empty.
    std::string folder = CBannerCfg::instance().folder();
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder;
}

// One object is both the runner the tray calls and the settings source the engine reads; run hands
// it to the engine singleton as the latter.
class Glue : public IUpdateRunner, public UpdateRunSettings {
public:
    explicit Glue(const ITrayApp& app) : app_(app) {}
    // Undoes the Connect made in run by passing null for both, since this object and the wizard in
    // ui_ go away together.
    ~Glue() override { CUpdateRunner::instance().Connect(nullptr, nullptr); }

    UpdateRunResult run(bool automatic, bool installPending, HWND trayDialog,
                        const std::string& productKey) override {
        // The wizard is built on the first run and reused by every later run.
        if (!ui_) ui_.reset(new CUpdateWizardUi(app_.resources(), app_.name(), CTrayDlg::WM_TRAY_ATTENTION));
        UpdateRunResult result;
        CUpdateRunner::instance().Connect(this, ui_.get());
        // Run fills result.exitRequested through its reference argument, and its return value
        // becomes the code.
        result.code = CUpdateRunner::instance().Run(automatic, installPending, result.exitRequested, trayDialog,
                                                    productKey);
        return result;
    }
    bool forwardCommand(UINT id) override { return CUpdateRunner::instance().ForwardCommand(id); }

    std::string KmtrayFolder() override { return FolderWithoutSeparator(); }
    bool ReadServerUrl(std::string& url) override { return CBannerCfg::instance().updateAddress(&url); }
    int DebugLevel() override {
        DWORD level = 0;
        // Reports 0 when the "DebugLevel" flag cannot be read.
        return settings::ReadFlag("DebugLevel", &level) ? static_cast<int>(level) : 0;
    }
    bool ReadProxy(OVHTTPProxySettings& proxy) override { return ReadProxySettings(proxy); }

private:
    const ITrayApp& app_;
    std::unique_ptr<CUpdateWizardUi> ui_;
};

class Pages : public IOnlinePages {
public:
    explicit Pages(const ITrayApp& app) : app_(app) {}
    void open(updates::OnlinePage page, const std::string& address, HWND owner) override {
        OVHTTPProxySettings proxy;
        const bool useProxy = ReadProxySettings(proxy);
        char language[10] = "";
        // An unreadable "BuildLang" leaves the language empty; the buffer holds at most 9
        // characters and a terminator.
        if (!settings::ReadString("BuildLang", language, sizeof language)) language[0] = '\0';
        // The proxy is passed only when ReadProxySettings reports one in use; any message box is
        // owned by the window the link came from.
        updates::OpenOnlinePage(page, address, FolderWithoutSeparator(), language, useProxy ? &proxy : nullptr,
                                [this, owner](unsigned id) {
            app_.messageBox(id, MB_OK | MB_ICONEXCLAMATION, nullptr, owner);
        });
    }

private:
    const ITrayApp& app_;
};

}  // namespace

std::unique_ptr<IOnlinePages> MakeOnlinePages(const ITrayApp& app) {
    return std::unique_ptr<IOnlinePages>(new Pages(app));
}

std::unique_ptr<IUpdateRunner> MakeUpdateRunner(const ITrayApp& app) {
    return std::unique_ptr<IUpdateRunner>(new Glue(app));
}

}  // namespace kmtray
