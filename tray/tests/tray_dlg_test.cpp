// The tray dialog in process, on the real resource module, under Xvfb.
#include "tray/tray_dlg.h"

#include <gtest/gtest.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "external/trayr/trayr_ids.h"
#include "gui_support.h"
#include "tray/banner_cfg.h"
#include "tray/settings.h"
#include "tray/tray_app.h"
#include "tray_test_support.h"

namespace {

std::string g_resourcePath;  // trayrENU.dll, from the command line

struct FakeUpdates : IUpdateRunner {
    struct Call {
        bool automatic, installPending;
        HWND dialog;
    };
    std::vector<Call> calls;
    UpdateRunResult result;
    bool takeCommands = false;
    UpdateRunResult run(bool automatic, bool installPending, HWND dialog, const std::string&) override {
        calls.push_back({automatic, installPending, dialog});
        return result;
    }
    bool forwardCommand(UINT) override { return takeCommands; }
};

struct FakeRestart : ISystemRestart {
    int calls = 0;
    void restartWindows(int) override { ++calls; }
};

struct FakeEngine : IMonitorEngine {
    bool exceeded = false;
    int connects = 0, disconnects = 0, rescans = 0, polls = 0;
    bool connect(HWND) override { return ++connects, true; }
    void disconnect() override { ++disconnects; }
    void rescanAll(bool) override { ++rescans; }
    void poll() override { ++polls; }
    bool thresholdExceeded() const override { return exceeded; }
    void clearReportFlag() override {}
    std::string agentName() const override { return "Microsoft Backup"; }
};

class TrayDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        traytest::ResetSettingsKey();
        resources_ = ::LoadLibraryA(g_resourcePath.c_str());
        ASSERT_NE(nullptr, resources_) << g_resourcePath;
        ASSERT_TRUE(CTrayApp::registerWindowClass(::GetModuleHandleA(nullptr)));
        folder_ = traytest::MakeScratchFolder("traydlg");
        services_.updates = &updates_;
        services_.restart = &restart_;
        services_.engine = &engine_;
        app_.reset(new CTrayApp(::GetModuleHandleA(nullptr), services_));
        app_->useResources(resources_, "Keepmark Test");
    }
    void TearDown() override {
        dialog_.reset();
        app_.reset();
        traytest::RemoveFolder(folder_);
        if (resources_) ::FreeLibrary(resources_);
        traytest::RemoveSettingsKey();
    }
    void bannerIni(const std::string& body) {
        traytest::WriteFile(folder_ + "banner.ini", "[All]\r\nBannerDate=1/1/2001\r\n" + body);
    }
    CTrayDlg& open(CTrayDlg::Params params) {
        params.quitOnDestroy = false;
        banners_.reset(new CBannerCfg(folder_));
        dialog_.reset(new CTrayDlg(*app_, *banners_, params));
        EXPECT_TRUE(dialog_->create());
        return *dialog_;
    }
    static RECT WindowRect(HWND hwnd) {
        RECT r = {};
        ::GetWindowRect(hwnd, &r);
        return r;
    }
    bool iconKnownToShell() {
        NOTIFYICONDATAA data = {};
        data.cbSize = NOTIFYICONDATAA_V1_SIZE;
        data.hWnd = dialog_->hwnd();
        data.uID = CTrayDlg::kTrayIconId;
        data.uFlags = NIF_TIP;
        lstrcpyA(data.szTip, "Keepmark Test");
        return ::Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
    }

    HMODULE resources_ = nullptr;
    std::string folder_;
    FakeUpdates updates_;
    FakeRestart restart_;
    FakeEngine engine_;
    CTrayApp::Services services_;
    std::unique_ptr<CTrayApp> app_;
    std::unique_ptr<CBannerCfg> banners_;
    std::unique_ptr<CTrayDlg> dialog_;
};

TEST_F(TrayDlgTest, StartsHiddenWithTitleIconAndTheMonitor) {
    CTrayDlg& dlg = open({});
    ASSERT_TRUE(dlg.hwnd());
    EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
    char title[64] = {};
    ::GetWindowTextA(dlg.hwnd(), title, sizeof title);
    EXPECT_STREQ("Keepmark Test", title);
    EXPECT_TRUE(dlg.trayIconShown());
    EXPECT_TRUE(iconKnownToShell());
    EXPECT_EQ(1, engine_.connects);
    HMENU system = ::GetSystemMenu(dlg.hwnd(), FALSE);
    EXPECT_NE(0u, ::GetMenuState(system, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_NE(0xFFFFFFFFu, ::GetMenuState(system, ID_TRAY_CHECK_UPDATES, MF_BYCOMMAND));
    // The agent's name "Microsoft Backup" turns the applet banner on.
    DWORD applet = 0;
    EXPECT_TRUE(settings::ReadFlag("BackupApplet", &applet));
    EXPECT_EQ(1u, applet);
}

TEST_F(TrayDlgTest, TrayMenuDefaultsPerMode) {
    struct Case {
        bool monitorOff, hideConfigure;
        UINT defaultItem;
        bool configure;
    } cases[] = {
        {false, false, ID_TRAY_OPEN, true},
        {true, false, ID_TRAY_CHECK_UPDATES, true},
        {true, true, ID_TRAY_CHECK_UPDATES, false},
    };
    for (const Case& c : cases) {
        CTrayDlg::Params params;
        params.monitorOff = c.monitorOff;
        params.hideConfigureCommand = c.hideConfigure;
        CTrayDlg& dlg = open(params);
        for (UINT callback : {static_cast<UINT>(WM_RBUTTONDOWN), static_cast<UINT>(WM_CONTEXTMENU)}) {
            traytest::SeenModal seen;
            traytest::CloseNextModal(&seen);
            ::PostMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ICON, CTrayDlg::kTrayIconId, callback);
            ASSERT_TRUE(traytest::PumpUntil([&] { return seen.seen; })) << c.monitorOff;
            EXPECT_EQ(c.defaultItem, seen.defaultItem) << c.monitorOff;
            EXPECT_EQ(c.configure, seen.hasConfigure) << c.monitorOff;
            if (!c.monitorOff) EXPECT_NE(std::string::npos, seen.openText.find("Keepmark Test")) << seen.openText;
        }
    }
}

TEST_F(TrayDlgTest, FlashingSequenceThroughTimerFive) {
    for (bool exceeded : {false, true}) {
        engine_.exceeded = exceeded;
        CTrayDlg& dlg = open({});
        ::SendMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ATTENTION, 0, 0);
        std::vector<int> shown{dlg.trayIconId()};
        for (int i = 0; i < 10; ++i) {
            ::SendMessageA(dlg.hwnd(), WM_TIMER, CTrayDlg::kTimerFlash, 0);
            shown.push_back(dlg.trayIconId());
        }
        const int a = IDI_TRAY_ATTENTION, s = exceeded ? IDI_TRAY_WARNING : IDI_TRAY_NORMAL;
        EXPECT_EQ((std::vector<int>{a, a, s, a, s, a, s, a, s, a, s}), shown);
        EXPECT_FALSE(::KillTimer(dlg.hwnd(), CTrayDlg::kTimerFlash));  // stopped after ten steps
    }
}

TEST_F(TrayDlgTest, HiddenTrayIconIsNeverAddedOrChanged) {
    CTrayDlg::Params params;
    params.hideTrayIcon = true;
    CTrayDlg& dlg = open(params);
    EXPECT_FALSE(dlg.trayIconShown());
    EXPECT_FALSE(iconKnownToShell());
    ::SendMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ATTENTION, 0, 0);
    EXPECT_EQ(IDI_TRAY_NORMAL, dlg.trayIconId());
}

TEST_F(TrayDlgTest, FirstCheckRunsWhenTheLoopRunsAndExitAfterCheckEnds) {
    bannerIni("CheckUpdateDelay=0\r\n");
    CTrayDlg::Params params;
    params.exitAfterCheck = true;
    CTrayDlg& dlg = open(params);
    ASSERT_TRUE(traytest::PumpUntil([&] { return !dlg.hwnd(); }));
    ASSERT_EQ(1u, updates_.calls.size());
    EXPECT_TRUE(updates_.calls[0].automatic);
    EXPECT_FALSE(updates_.calls[0].installPending);
    EXPECT_EQ(1, engine_.disconnects);
}

TEST_F(TrayDlgTest, IntervalTimerFollowsTheFirstCheckAndRestartsWhenAsked) {
    bannerIni("CheckUpdateDelay=0\r\nCheckUpdateInterval=60\r\n");
    CTrayDlg& dlg = open({});
    ASSERT_TRUE(traytest::PumpUntil([&] { return updates_.calls.size() == 1; }));
    updates_.result.code = 2;
    ::SendMessageA(dlg.hwnd(), WM_TIMER, CTrayDlg::kTimerCheck, 0);
    EXPECT_EQ(2u, updates_.calls.size());
    EXPECT_EQ(1, restart_.calls);
    EXPECT_TRUE(::KillTimer(dlg.hwnd(), CTrayDlg::kTimerCheck));  // timer 4 was running
    updates_.result = UpdateRunResult();
    updates_.result.exitRequested = true;
    ::SendMessageA(dlg.hwnd(), WM_TIMER, CTrayDlg::kTimerCheck, 0);
    EXPECT_FALSE(dlg.hwnd());
}

TEST_F(TrayDlgTest, NoTimersWithoutBannerIni) {
    CTrayDlg& dlg = open({});
    EXPECT_FALSE(::KillTimer(dlg.hwnd(), CTrayDlg::kTimerFirstCheck));
    EXPECT_TRUE(::KillTimer(dlg.hwnd(), CTrayDlg::kTimerAgent));  // the engine is connected
}

TEST_F(TrayDlgTest, CheckCommandReportsASetUpFailure) {
    CTrayDlg& dlg = open({});
    traytest::SeenModal seen;
    traytest::CloseNextModal(&seen);
    ::PostMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_CHECK_UPDATES, 0);
    ASSERT_TRUE(traytest::PumpUntil([&] { return seen.seen; }));
    EXPECT_EQ(app_->loadString(IDS_ERR_UPDATE_SETUP), seen.text);
    EXPECT_FALSE(seen.text.empty());
    ASSERT_EQ(1u, updates_.calls.size());
    EXPECT_FALSE(updates_.calls[0].automatic);
    EXPECT_EQ(dlg.hwnd(), updates_.calls[0].dialog);
}

TEST_F(TrayDlgTest, OpenEscapeCloseAndExit) {
    CTrayDlg& dlg = open({});
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_OPEN, 0);
    EXPECT_TRUE(::IsWindowVisible(dlg.hwnd()));
    EXPECT_GE(engine_.rescans, 1);  // showing the window rescans
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, IDOK, 0);  // Enter: nothing
    EXPECT_TRUE(::IsWindowVisible(dlg.hwnd()));
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_OPEN, 0);
    ::SendMessageA(dlg.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
    ASSERT_TRUE(dlg.hwnd());

    updates_.takeCommands = true;  // an open update wizard vetoes the exit
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_EXIT, 0);
    ASSERT_TRUE(dlg.hwnd());
    updates_.takeCommands = false;
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_EXIT, 0);
    EXPECT_FALSE(dlg.hwnd());
}

TEST_F(TrayDlgTest, MonitorOffDoubleClickChecksForUpdatesInsteadOfShowing) {
    CTrayDlg::Params params;
    params.monitorOff = true;
    CTrayDlg& dlg = open(params);
    EXPECT_EQ(0, engine_.connects);
    traytest::SeenModal seen;
    traytest::CloseNextModal(&seen);
    ::PostMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ICON, CTrayDlg::kTrayIconId, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(traytest::PumpUntil([&] { return seen.seen; }));
    EXPECT_EQ(1u, updates_.calls.size());
    EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
}

TEST_F(TrayDlgTest, BannerCollapseMovesChildrenAndShrinksTheWindow) {
    bannerIni("");
    CTrayDlg& dlg = open({});
    ::ShowWindow(dlg.hwnd(), SW_SHOW);
    const RECT before = WindowRect(dlg.hwnd());
    const RECT frame = WindowRect(dlg.item(IDC_BANNER_FRAME));
    const RECT list = WindowRect(dlg.item(IDC_DRIVE_LIST));
    const int d = frame.bottom - before.top - ::GetSystemMetrics(SM_CYCAPTION);
    ASSERT_GT(d, 0);

    ::SendMessageA(dlg.item(IDC_HIDE_BANNER), BM_CLICK, 0, 0);
    EXPECT_FALSE(dlg.bannerVisible());
    const RECT after = WindowRect(dlg.hwnd());
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ((before.bottom - before.top) - d, after.bottom - after.top);
    EXPECT_EQ(list.top - d, WindowRect(dlg.item(IDC_DRIVE_LIST)).top);
    EXPECT_FALSE(::IsWindowVisible(dlg.item(IDC_BANNER_FRAME)));
    EXPECT_FALSE(::IsWindowVisible(dlg.item(IDC_BANNER)));
    DWORD hide = 0;
    ASSERT_TRUE(settings::ReadFlag("HideBanner", &hide));
    EXPECT_EQ(1u, hide);

    ::SendMessageA(dlg.item(IDC_HIDE_BANNER), BM_CLICK, 0, 0);
    EXPECT_TRUE(dlg.bannerVisible());
    const RECT restored = WindowRect(dlg.hwnd());
    EXPECT_TRUE(::EqualRect(&before, &restored));
    EXPECT_EQ(list.top, WindowRect(dlg.item(IDC_DRIVE_LIST)).top);
    ASSERT_TRUE(settings::ReadFlag("HideBanner", &hide));
    EXPECT_EQ(0u, hide);
}

TEST_F(TrayDlgTest, StoredHideBannerCollapsesAtStart) {
    bannerIni("HideBanner=1\r\n");
    CTrayDlg& dlg = open({});
    EXPECT_FALSE(dlg.bannerVisible());
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), ::IsDlgButtonChecked(dlg.hwnd(), IDC_HIDE_BANNER));
}

TEST_F(TrayDlgTest, TaskbarCreatedAddsTheIconAgain) {
    CTrayDlg& dlg = open({});
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = dlg.hwnd();
    data.uID = CTrayDlg::kTrayIconId;
    ASSERT_TRUE(::Shell_NotifyIconA(NIM_DELETE, &data));  // as if Explorer had restarted
    ASSERT_FALSE(iconKnownToShell());
    ::SendMessageA(dlg.hwnd(), ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_TRUE(iconKnownToShell());
}

TEST_F(TrayDlgTest, PaletteHoldsTheSystemColoursAtBothEnds) {
    win::Palette palette(CTrayDlg::CreateTrayPalette());
    ASSERT_TRUE(palette);
    PALETTEENTRY entries[256] = {}, system[20] = {};
    ASSERT_EQ(256u, ::GetPaletteEntries(palette.get(), 0, 256, entries));
    ::GetPaletteEntries(static_cast<HPALETTE>(::GetStockObject(DEFAULT_PALETTE)), 0, 20, system);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(system[i].peRed, entries[i].peRed);
        EXPECT_EQ(system[10 + i].peBlue, entries[246 + i].peBlue);
        EXPECT_EQ(0, entries[i].peFlags);
    }
    for (int i = 10; i < 246; ++i) EXPECT_EQ(PC_NOCOLLAPSE, entries[i].peFlags) << i;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) g_resourcePath = argv[1];
    return RUN_ALL_TESTS();
}
