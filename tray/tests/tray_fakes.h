// kmtray's seams as the in-process tests see them, and the tray dialog's
// fixture on the real resource module with every seam faked.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/config_cipher.h"
#include "common/product_config.h"
#include "tests/support/win_test_support.h"
#include "tray/banner_cfg.h"
#include "tray/services.h"
#include "tray/tray_app.h"
#include "tray/tray_dlg.h"
#include "tray_test_support.h"

namespace kmtray {
namespace traytest {

// Records each run's automatic, installPending and dialog arguments in calls, dropping the
// trailing string, and hands back whatever result the test preset; forwardCommand logs every id
// and answers takeCommands.
struct FakeUpdates : IUpdateRunner {
    struct Call {
        bool automatic, installPending;
        HWND dialog;
    };
    std::vector<Call> calls;
    UpdateRunResult result;
    bool takeCommands = false;  // an open wizard takes forwarded commands
    UpdateRunResult run(bool automatic, bool installPending, HWND dialog, const std::string&) override {
        calls.push_back({automatic, installPending, dialog});
        return result;
    }
    std::vector<UINT> forwarded;
    bool forwardCommand(UINT id) override {
        forwarded.push_back(id);
        return takeCommands;
    }
};

// Counts each dialog shown; showOptions always reports success, and showConfigure hands back the
// preset mode and ok.
struct FakeDialogs : ITrayDialogs {
    bool ok = true;  // false: the configure dialog was cancelled (mode is still handed back)
    int mode = 1;
    int abouts = 0, options = 0, configures = 0;
    void showAbout(HWND) override { ++abouts; }
    bool showConfigure(HWND, int* launchMode) override {
        ++configures;
        *launchMode = mode;
        return ok;
    }
    bool showOptions(HWND, IOKMStorageVolume*) override { return ++options, true; }
};

// Confirms with address (empty by default, as a region list without pages
// would), or is cancelled when confirm is false.
struct FakeRegion : IRegionDialog {
    bool confirm = true;
    int shown = 0;
    std::string product, type, address;
    // Keeps the product and type it was shown with and writes address through out before returning
    // confirm, so even a cancelled region leaves out set.
    bool show(HWND, const std::string& p, const std::string& t, const std::string&, const std::string&,
              std::string* out) override {
        ++shown;
        product = p, type = t;
        *out = address;
        return confirm;
    }
};

struct FakePages : IOnlinePages {
    std::vector<std::pair<updates::OnlinePage, std::string>> opened;
    // Logs every page and address in call order; nothing is opened.
    void open(updates::OnlinePage page, const std::string& address, HWND) override {
        opened.emplace_back(page, address);
    }
};

struct FakeRestart : ISystemRestart {
    int calls = 0;
    void restartWindows(int) override { ++calls; }
};

struct FakeLaunch : ILaunchDecision {
    bool ok = true;
    int mode = 2;
    // Writes mode through launchMode whatever ok is, and leaves the options untouched.
    bool decideLaunch(TrayOptions&, HINSTANCE, int* launchMode) override {
        *launchMode = mode;
        return ok;
    }
};

// connect always succeeds and each call is counted; clearReportFlag does nothing, so
// thresholdExceeded keeps answering exceeded until the test changes it.
struct FakeEngine : IMonitorEngine {
    bool exceeded = false;
    int connects = 0, disconnects = 0, rescans = 0, polls = 0, opening = 0, changed = 0;
    bool connect(HWND) override { return ++connects, true; }
    void disconnect() override { ++disconnects; }
    void rescanAll(bool) override { ++rescans; }
    void poll() override { ++polls; }
    bool thresholdExceeded() const override { return exceeded; }
    void clearReportFlag() override {}
    std::string agentName() const override { return "Microsoft Backup"; }
    void optionsOpening() override { ++opening; }
    void optionsChanged() override { ++changed; }
};

// trayrENU.dll, from the test program's command line.
inline std::string& ResourcePath() {
    // A function-local static, so main can fill it before any fixture runs; SetUp loads whatever
    // it holds.
    static std::string path;
    return path;
}

// kmtray in process on the real resource module, every seam faked; open()
// creates the tray dialog, hidden.
class TrayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from an empty settings key; SetRaw writes only into a key that already
        // exists.
        ResetSettingsKey();
        resources_ = ::LoadLibraryA(ResourcePath().c_str());
        // A fatal failure here ends SetUp and gtest skips the test body; TearDown still runs and
        // copes with a null module and app.
        ASSERT_NE(nullptr, resources_) << ResourcePath();
        ASSERT_TRUE(CTrayApp::registerWindowClass(::GetModuleHandleA(nullptr)));
        // The services point at fixture-owned fakes, which are declared before app_ and so
        // destroyed after it.
        services_.updates = &updates_;
        services_.restart = &restart_;
        services_.engine = &engine_;
        services_.dialogs = &dialogs_;
        services_.region = &region_;
        services_.launch = &launch_;
        services_.pages = &pages_;
        app_.reset(new CTrayApp(::GetModuleHandleA(nullptr), services_));
        app_->useResources(resources_, "Keepmark Test");
    }
    void TearDown() override {
        // The dialog holds references to *app_ and *banners_, so it goes first.
        dialog_.reset();
        // Set only when productConfig was called.
        if (!productConfig_.empty()) {
            ProductConfig::instance().deleteTempFile();
            ::DeleteFileA(productConfig_.c_str());
        }
        app_.reset();
        if (resources_) ::FreeLibrary(resources_);
        RemoveSettingsKey();
    }
    void bannerIni(const std::string& body) {
        // Every banner.ini gets the [All] header and a fixed BannerDate line ahead of body.
        WriteFile(folder_ + "banner.ini", "[All]\r\nBannerDate=1/1/2001\r\n" + body);
    }
    // PCONFIG.DCF beside this program with the [All] lines given, decoded
    // for the dialogs to come; removed at the end of the test.
    bool productConfig(const std::string& lines) {
        productConfig_ = ExeFolder() + "pconfig.dcf";
        std::string bytes = "[All]\r\n" + lines;
        // Encoded in place with the byte count unchanged, so the whole buffer is written.
        ConfigCipher().encodeBlock(reinterpret_cast<std::uint8_t*>(&bytes[0]), bytes.size());
        WriteFile(productConfig_, bytes);
        // TearDown deletes both the temp file made here and the written file.
        return ProductConfig::instance().decodeToTempFile();
    }
    CTrayDlg& open(CTrayDlg::Params params = {}) {
        // Forced off whatever the caller passed.
        params.quitOnDestroy = false;
        // Made anew at each open, on the scratch folder that bannerIni writes to.
        banners_.reset(new CBannerCfg(folder_));
        dialog_.reset(new CTrayDlg(*app_, *banners_, params));
        // EXPECT rather than ASSERT: gtest's fatal assertions compile only in functions returning
        // void, and this one returns a reference.
        EXPECT_TRUE(dialog_->create());
        return *dialog_;
    }
    static RECT WindowRect(HWND hwnd) {
        RECT r = {};
        ::GetWindowRect(hwnd, &r);
        return r;
    }
    bool iconKnownToShell() { return iconKnownToShell(dialog_->hwnd()); }
    static bool iconKnownToShell(HWND owner) {
        NOTIFYICONDATAA data = {};
        data.cbSize = NOTIFYICONDATAA_V1_SIZE;
        data.hWnd = owner;
        data.uID = CTrayDlg::kTrayIconId;
        data.uFlags = NIF_TIP;
        lstrcpyA(data.szTip, "Keepmark Test");
        // NIM_MODIFY fails when the shell holds no icon for this window and id, so success shows
        // the icon is registered; as a side effect its tip is overwritten.
        return ::Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
    }

    kmtest::ScratchTree scratch_{"traydlg"};  // first, so that it goes last
    // Initialized after scratch_ by declaration order; the trailing backslash lets file names
    // append directly.
    const std::string folder_ = scratch_.path() + "\\";
    std::string productConfig_;
    HMODULE resources_ = nullptr;
    FakeUpdates updates_;
    FakeRestart restart_;
    FakeEngine engine_;
    FakeDialogs dialogs_;
    FakeRegion region_;
    FakeLaunch launch_;
    FakePages pages_;
    CTrayApp::Services services_;
    std::unique_ptr<CTrayApp> app_;
    std::unique_ptr<CBannerCfg> banners_;
    std::unique_ptr<CTrayDlg> dialog_;
};

}  // namespace traytest
}  // namespace kmtray
