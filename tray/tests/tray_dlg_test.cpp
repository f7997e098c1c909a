// The tray dialog in process, on the real resource module, under Xvfb.
#include "tests/support/win_test_support.h"
#include "tray/tray_dlg.h"

#include <gtest/gtest.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/config_cipher.h"
#include "common/product_config.h"
#include "external/trayr/trayr_ids.h"
#include "tray/banner_cfg.h"
#include "tray/browser.h"
#include "tray/settings.h"
#include "tray/tray_app.h"
#include "tray_fakes.h"
#include "tray_test_support.h"

using namespace kmtray;

namespace {

// Adds nothing to traytest::TrayFixture. Each test uses the fixture's open(), app_, resources_,
// dialog_ and its recording services (engine_, updates_, dialogs_, region_, pages_, restart_,
// launch_), whose counters the tests read after driving the dialog.
class TrayDlgTest : public traytest::TrayFixture {};

TEST_F(TrayDlgTest, StartsHiddenWithTitleIconAndTheMonitor) {
    // Default Params: the monitor is on, so opening connects the engine once and adds the tray
    // icon, while the window itself stays hidden.
    CTrayDlg& dlg = open({});
    ASSERT_TRUE(dlg.hwnd());
    EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
    char title[64] = {};
    ::GetWindowTextA(dlg.hwnd(), title, sizeof title);
    // The title comes from the product configuration's Name, which the fixture sets to "Keepmark
    // Test".
    EXPECT_STREQ("Keepmark Test", title);
    EXPECT_TRUE(dlg.trayIconShown());
    EXPECT_TRUE(iconKnownToShell());
    EXPECT_EQ(1, engine_.connects);
    HMENU system = ::GetSystemMenu(dlg.hwnd(), FALSE);
    // A nonzero MF_GRAYED bit means the system menu's Size item is disabled, as expected for a
    // window that is not resizable.
    EXPECT_NE(0u, ::GetMenuState(system, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
    // GetMenuState returns 0xFFFFFFFF when no item has that id, so any other value shows that the
    // check-for-updates command was added to the system menu.
    EXPECT_NE(0xFFFFFFFFu, ::GetMenuState(system, ID_TRAY_CHECK_UPDATES, MF_BYCOMMAND));
    // The agent's name "Microsoft Backup" turns the applet banner on.
    DWORD applet = 0;
    EXPECT_TRUE(settings::ReadFlag("BackupApplet", &applet));
    EXPECT_EQ(1u, applet);
}

TEST_F(TrayDlgTest, ButtonControlsReplaceTheirPlaceholdersAndFindAProductAsksForARegion) {
    CTrayDlg& dlg = open({});
    // A button still of class "Static" would mean its placeholder from the template was never
    // replaced by the button control.
    for (int id : CTrayDlg::kButtonIds) {
        char name[64] = {};
        ASSERT_TRUE(dlg.item(id)) << id;
        ::GetClassNameA(dlg.item(id), name, sizeof name);
        EXPECT_STRNE("Static", name) << id;
    }
    // A click on "find a product": the region dialog (for "retail") gives no
    // address, which the user is told.
    ::ShowWindow(dlg.hwnd(), SW_SHOW);
    HWND find = dlg.item(IDC_BTN_FIND_PRODUCT);
    RECT r;
    ::GetClientRect(find, &r);
    const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
    // The watcher is armed before the click because the region dialog and the message box are
    // modal. Posting rather than sending lets PumpUntil run the modal loops that the watcher
    // answers.
    traytest::SeenModal seen;
    traytest::CloseNextModal(&seen);
    ::PostMessageA(find, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    ::PostMessageA(find, WM_LBUTTONUP, 0, centre);
    ASSERT_TRUE(kmtest::PumpUntil([&] { return seen.seen; }, 10000));
    // The text is compared with the resource module's own string, so the test does not depend on
    // the wording.
    EXPECT_EQ(app_->loadString(IDS_NO_REGION_ADDRESS), seen.text);
    EXPECT_EQ(1, region_.shown);
    // Find-a-product asks for a region with an empty product and the type "retail".
    EXPECT_EQ("", region_.product);
    EXPECT_EQ("retail", region_.type);
}

// The two links open their online pages with the addresses of PCONFIG.DCF.
TEST_F(TrayDlgTest, AboutBackupAndQuestionsButtonsOpenTheirPages) {
    ASSERT_TRUE(productConfig("AboutBackupURL=http://about.example/backup\r\nDetailsURL=http://faq.example/q\r\n"));
    CTrayDlg& dlg = open({});
    ::ShowWindow(dlg.hwnd(), SW_SHOW);
    const struct {
        int button;
        updates::OnlinePage page;
        const char* address;
    } cases[] = {{IDC_BTN_ABOUT_BACKUP, updates::OnlinePage::AboutBackup, "http://about.example/backup"},
                 {IDC_BTN_DETAILS, updates::OnlinePage::Questions, "http://faq.example/q"}};
    for (const auto& c : cases) {
        // Cleared for each case, so that the size check below counts only the pages this button
        // opened.
        pages_.opened.clear();
        HWND button = dlg.item(c.button);
        RECT r;
        ::GetClientRect(button, &r);
        const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
        ::PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, centre);
        ::PostMessageA(button, WM_LBUTTONUP, 0, centre);
        EXPECT_TRUE(kmtest::PumpUntil([&] { return !pages_.opened.empty(); }, 10000)) << c.button;
        // A single click must open exactly one page. A second open would mean the click was
        // handled twice.
        ASSERT_EQ(1u, pages_.opened.size()) << c.button;
        EXPECT_EQ(c.page, pages_.opened[0].first) << c.button;
        EXPECT_EQ(c.address, pages_.opened[0].second) << c.button;
    }
}

TEST_F(TrayDlgTest, OptionsButtonTellsTheEngineBeforeAndAfterTheDialog) {
    CTrayDlg& dlg = open({});
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, IDC_BTN_OPTIONS, 0);
    EXPECT_EQ(1, dialogs_.options);
    // The engine is told before the dialog opens and again after it changes, once each.
    EXPECT_EQ(1, engine_.opening);
    EXPECT_EQ(1, engine_.changed);
}

// Each case fixes the monitor state and whether Configure is hidden. With the monitor on, Open is
// the default item; with it off, Check for Updates is. HideConfigureMenu only removes the
// Configure item.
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
        // Both callbacks are tried on the same dialog, and each must open the same menu. The
        // menu's modal loop is answered by the watcher.
        for (UINT callback : {static_cast<UINT>(WM_RBUTTONDOWN), static_cast<UINT>(WM_CONTEXTMENU)}) {
            traytest::SeenModal seen;
            traytest::CloseNextModal(&seen);
            ::PostMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ICON, CTrayDlg::kTrayIconId, callback);
            ASSERT_TRUE(kmtest::PumpUntil([&] { return seen.seen; })) << c.monitorOff;
            EXPECT_EQ(c.defaultItem, seen.defaultItem) << c.monitorOff;
            EXPECT_EQ(c.configure, seen.hasConfigure) << c.monitorOff;
            if (!c.monitorOff) {
                // The Open item's text names the product, so it must contain the configured Name.
                EXPECT_NE(std::string::npos, seen.openText.find("Keepmark Test")) << seen.openText;
            }
        }
    }
}

// The sequence itself is the core's; here only that timer 5 steps it, with
// the engine's threshold state, and stops when it ends.
TEST_F(TrayDlgTest, TimerFiveStepsTheFlashingSequence) {
    for (bool exceeded : {false, true}) {
        engine_.exceeded = exceeded;
        CTrayDlg& dlg = open({});
        // A separate FlashSequence fed the same threshold state predicts each icon the dialog
        // should show.
        kmtray::FlashSequence expected;
        ::SendMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ATTENTION, 0, 0);
        EXPECT_EQ(expected.start(), dlg.trayIconId());
        // The sentinel step {0, true} only starts the loop. The loop ends on the first step that
        // reports it is no longer running, after that step's timer tick has been checked.
        for (kmtray::FlashSequence::Step step{0, true}; step.running;) {
            step = expected.step(exceeded);
            ::SendMessageA(dlg.hwnd(), WM_TIMER, CTrayDlg::kTimerFlash, 0);
            EXPECT_EQ(step.icon, dlg.trayIconId()) << exceeded;
        }
        // KillTimer fails for a timer that no longer exists, so FALSE shows that the dialog
        // stopped the flash timer itself when the sequence ended.
        EXPECT_FALSE(::KillTimer(dlg.hwnd(), CTrayDlg::kTimerFlash)) << exceeded;
    }
}

TEST_F(TrayDlgTest, FlashingAndPaintingLeaveNoGdiObjectsBehind) {
    bannerIni("");
    CTrayDlg& dlg = open({});
    ::ShowWindow(dlg.hwnd(), SW_SHOW);
    auto cycle = [&] {
        ::SendMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ATTENTION, 0, 0);
        for (int i = 0; i < 10; ++i) ::SendMessageA(dlg.hwnd(), WM_TIMER, CTrayDlg::kTimerFlash, 0);
        ::SendMessageA(dlg.item(IDC_HIDE_BANNER), BM_CLICK, 0, 0);
        ::RedrawWindow(dlg.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    };
    for (int i = 0; i < 4; ++i) cycle();  // brushes and icons made once are made by now
    // The count is taken only after warming up, so objects created once and kept are not counted
    // as leaks. A hundred further cycles must then leave the count exactly unchanged.
    const DWORD before = kmtest::GdiObjectCount();
    for (int i = 0; i < 100; ++i) cycle();
    EXPECT_EQ(before, kmtest::GdiObjectCount());
}

// The drive images belong to the dialog: the list that shows them must not free them too.
TEST_F(TrayDlgTest, DriveImagesOutliveTheListThatShowsThem) {
    CTrayDlg& dlg = open({});
    HWND list = dlg.item(IDC_DRIVE_LIST);
    // The list must hold a small-image list with exactly one image before its window is destroyed.
    HIMAGELIST images = ListView_GetImageList(list, LVSIL_SMALL);
    ASSERT_TRUE(images);
    ASSERT_EQ(1, ImageList_GetImageCount(images));
    ::DestroyWindow(list);
    // Reading the count after DestroyWindow works only if the list did not destroy the image list
    // with itself.
    EXPECT_EQ(1, ImageList_GetImageCount(images));
}

TEST_F(TrayDlgTest, HiddenTrayIconIsNeverAddedOrChanged) {
    CTrayDlg::Params params;
    params.hideTrayIcon = true;
    CTrayDlg& dlg = open(params);
    EXPECT_FALSE(dlg.trayIconShown());
    // With hideTrayIcon set, the shell must not know the icon at all, not merely show it hidden.
    EXPECT_FALSE(iconKnownToShell());
    ::SendMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ATTENTION, 0, 0);
    // An attention request, which would start flashing, leaves the icon id at IDI_TRAY_NORMAL.
    EXPECT_EQ(IDI_TRAY_NORMAL, dlg.trayIconId());
}

TEST_F(TrayDlgTest, FirstCheckRunsWhenTheLoopRunsAndExitAfterCheckEnds) {
    // CheckUpdateDelay=0 makes the first automatic check due as soon as the message loop runs.
    // With exitAfterCheck, that check then destroys the dialog, so hwnd() becomes null.
    bannerIni("CheckUpdateDelay=0\r\n");
    CTrayDlg::Params params;
    params.exitAfterCheck = true;
    CTrayDlg& dlg = open(params);
    ASSERT_TRUE(kmtest::PumpUntil([&] { return !dlg.hwnd(); }));
    ASSERT_EQ(1u, updates_.calls.size());
    EXPECT_TRUE(updates_.calls[0].automatic);
    EXPECT_FALSE(updates_.calls[0].installPending);
    // Exiting disconnects the engine exactly once.
    EXPECT_EQ(1, engine_.disconnects);
}

// The end after the check is the exit command: an update wizard still open refuses it.
TEST_F(TrayDlgTest, ExitAfterCheckGoesThroughTheExitCommandAnOpenWizardRefuses) {
    bannerIni("CheckUpdateDelay=0\r\n");
    // takeCommands makes the updates recorder accept forwarded commands, the way an open update
    // wizard would, and so refuse the exit.
    updates_.takeCommands = true;
    CTrayDlg::Params params;
    params.exitAfterCheck = true;
    CTrayDlg& dlg = open(params);
    // The wait ends on whichever comes first, so a dialog that exits without forwarding does not
    // time out the test.
    ASSERT_TRUE(kmtest::PumpUntil([&] { return !updates_.forwarded.empty() || !dlg.hwnd(); }));
    EXPECT_EQ(std::vector<UINT>{ID_TRAY_EXIT}, updates_.forwarded);
    ASSERT_TRUE(dlg.hwnd());
    // The refused exit must not have disconnected the engine.
    EXPECT_EQ(0, engine_.disconnects);
}

TEST_F(TrayDlgTest, IntervalTimerFollowsTheFirstCheckAndRestartsWhenAsked) {
    bannerIni("CheckUpdateDelay=0\r\nCheckUpdateInterval=60\r\n");
    CTrayDlg& dlg = open({});
    // The first check runs from the loop. After it, the interval timer drives further checks.
    ASSERT_TRUE(kmtest::PumpUntil([&] { return updates_.calls.size() == 1; }));
    // A Restart result from the next check must call the restart service once.
    updates_.result.code = CUpdateRunner::Restart;
    ::SendMessageA(dlg.hwnd(), WM_TIMER, CTrayDlg::kTimerCheck, 0);
    EXPECT_EQ(2u, updates_.calls.size());
    EXPECT_EQ(1, restart_.calls);
    // KillTimer succeeding shows the check timer was still set after the restart request. Killing
    // it also keeps it from firing again during the rest of the test.
    EXPECT_TRUE(::KillTimer(dlg.hwnd(), CTrayDlg::kTimerCheck));  // timer 4 was running
    updates_.result = UpdateRunResult();
    // A result with exitRequested set, delivered through the same timer, destroys the dialog.
    updates_.result.exitRequested = true;
    ::SendMessageA(dlg.hwnd(), WM_TIMER, CTrayDlg::kTimerCheck, 0);
    EXPECT_FALSE(dlg.hwnd());
}

TEST_F(TrayDlgTest, NoTimersWithoutBannerIni) {
    CTrayDlg& dlg = open({});
    // Without banner.ini there is no first-check timer to kill. The agent timer still exists
    // because the engine connected.
    EXPECT_FALSE(::KillTimer(dlg.hwnd(), CTrayDlg::kTimerFirstCheck));
    EXPECT_TRUE(::KillTimer(dlg.hwnd(), CTrayDlg::kTimerAgent));  // the engine is connected
}

TEST_F(TrayDlgTest, CheckCommandReportsASetUpFailure) {
    CTrayDlg& dlg = open({});
    traytest::SeenModal seen;
    traytest::CloseNextModal(&seen);
    ::PostMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_CHECK_UPDATES, 0);
    ASSERT_TRUE(kmtest::PumpUntil([&] { return seen.seen; }));
    // The recorder's default result makes the manual check fail to set up, and the user is told
    // with IDS_ERR_UPDATE_SETUP.
    EXPECT_EQ(app_->loadString(IDS_ERR_UPDATE_SETUP), seen.text);
    // Guards against both strings being empty, which would let the equality above pass without a
    // real message.
    EXPECT_FALSE(seen.text.empty());
    ASSERT_EQ(1u, updates_.calls.size());
    EXPECT_FALSE(updates_.calls[0].automatic);
    // A check started from the menu is not automatic and runs with the dialog as its owner.
    EXPECT_EQ(dlg.hwnd(), updates_.calls[0].dialog);
}

TEST_F(TrayDlgTest, OpenEscapeCloseAndExit) {
    CTrayDlg& dlg = open({});
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_OPEN, 0);
    EXPECT_TRUE(::IsWindowVisible(dlg.hwnd()));
    // Showing the window asks the engine for at least one rescan.
    EXPECT_GE(engine_.rescans, 1);  // showing the window rescans
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, IDOK, 0);  // Enter: nothing
    EXPECT_TRUE(::IsWindowVisible(dlg.hwnd()));
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_OPEN, 0);
    ::SendMessageA(dlg.hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
    // Closing from the system menu only hides the window; the dialog still exists.
    ASSERT_TRUE(dlg.hwnd());

    // While an update wizard holds the commands, Exit is forwarded to it and the dialog stays.
    // Once takeCommands is cleared, the same command destroys it.
    updates_.takeCommands = true;  // an open update wizard vetoes the exit
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_EXIT, 0);
    ASSERT_TRUE(dlg.hwnd());
    updates_.takeCommands = false;
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_EXIT, 0);
    EXPECT_FALSE(dlg.hwnd());
}

// Each Answer is what the configure dialog returns for one Configure command. Even a cancelled
// dialog hands back a mode, which must then be ignored.
TEST_F(TrayDlgTest, ConfigureResultActsOnTheChosenMode) {
    struct Answer {
        bool ok;  // false: cancelled, the mode handed back all the same
        int mode;
    };
    struct Case {
        const char* what;
        bool monitorOff;
        std::vector<Answer> answers;  // the configure dialog's, one per configure command
        bool alive, monitorOffAfter;
        int connects, disconnects;
    } cases[] = {
        {"3 ends through the exit command", false, {{true, 3}}, false, false, 1, 1},
        {"1 starts the monitor", true, {{true, 1}}, true, false, 1, 0},
        {"0 stops the monitor, the window hides", false, {{true, 0}}, true, true, 1, 1},
        {"1 while on: nothing", false, {{true, 1}}, true, false, 1, 0},
        {"0 while off: nothing", true, {{true, 0}}, true, true, 0, 0},
        {"cancelled", false, {{false, 0}}, true, false, 1, 0},
        {"stopped, started again, then cancelled", false, {{true, 1}, {true, 0}, {true, 1}, {false, 0}}, true, false,
         2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The engine recorder is reset before each case, so the connect and disconnect counts
        // cover only that case.
        engine_ = traytest::FakeEngine();
        CTrayDlg::Params params;
        params.monitorOff = c.monitorOff;
        // Opening with the monitor on already counts one connect. In the last case: connect 1 at
        // open; mode 1 while on does nothing; mode 0 disconnects (1); mode 1 connects again (2);
        // the cancel changes nothing. That gives 2 and 1, with the monitor on at the end.
        CTrayDlg& dlg = open(params);
        ::ShowWindow(dlg.hwnd(), SW_SHOW);
        for (const Answer& a : c.answers) {
            dialogs_.ok = a.ok;
            dialogs_.mode = a.mode;
            ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_CONFIGURE, 0);
        }
        EXPECT_EQ(c.alive, dlg.hwnd() != nullptr);
        if (dlg.hwnd()) {
            EXPECT_EQ(c.monitorOffAfter, dlg.monitorOff());
            // Hiding is checked only when the chosen mode turned a running monitor off. A dialog
            // that was off from the start has nothing to hide.
            if (c.monitorOffAfter && !c.monitorOff) {
                EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
            }
        }
        EXPECT_EQ(c.connects, engine_.connects);
        EXPECT_EQ(c.disconnects, engine_.disconnects);
        // Destroying the dialog here lets the next case open a fresh one.
        dialog_.reset();
    }
}

TEST_F(TrayDlgTest, MonitorOffDoubleClickChecksForUpdatesInsteadOfShowing) {
    CTrayDlg::Params params;
    params.monitorOff = true;
    CTrayDlg& dlg = open(params);
    // A dialog opened with the monitor off never connects the engine.
    EXPECT_EQ(0, engine_.connects);
    // A double click, or Enter on the icon focused from the keyboard.
    for (UINT callback : {static_cast<UINT>(WM_LBUTTONDBLCLK), static_cast<UINT>(NIN_KEYSELECT)}) {
        // Cleared for each callback, so each one must start exactly one check on its own.
        updates_.calls.clear();
        traytest::SeenModal seen;
        traytest::CloseNextModal(&seen);
        ::PostMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ICON, CTrayDlg::kTrayIconId, callback);
        ASSERT_TRUE(kmtest::PumpUntil([&] { return seen.seen; }));
        // The modal seen is the check's own report. The window stays hidden because, with the
        // monitor off, activating the icon checks for updates instead of opening the window.
        EXPECT_EQ(1u, updates_.calls.size());
        EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
    }
}

TEST_F(TrayDlgTest, BannerCollapseMovesChildrenAndShrinksTheWindow) {
    bannerIni("");
    CTrayDlg& dlg = open({});
    ::ShowWindow(dlg.hwnd(), SW_SHOW);
    const RECT before = WindowRect(dlg.hwnd());
    const RECT frame = WindowRect(dlg.item(IDC_BANNER_FRAME));
    const RECT list = WindowRect(dlg.item(IDC_DRIVE_LIST));
    // d is the banner frame's bottom, measured from the window's top and less the caption height.
    // This is the height the collapse removes. Example: frame bottom 250, window top 100, caption
    // 20 gives d = 130.
    const int d = frame.bottom - before.top - ::GetSystemMetrics(SM_CYCAPTION);
    ASSERT_GT(d, 0);

    ::SendMessageA(dlg.item(IDC_HIDE_BANNER), BM_CLICK, 0, 0);
    EXPECT_FALSE(dlg.bannerVisible());
    const RECT after = WindowRect(dlg.hwnd());
    // The window keeps its top edge and loses d from its height, and the drive list moves up by
    // the same d.
    EXPECT_EQ(before.top, after.top);
    EXPECT_EQ((before.bottom - before.top) - d, after.bottom - after.top);
    EXPECT_EQ(list.top - d, WindowRect(dlg.item(IDC_DRIVE_LIST)).top);
    EXPECT_FALSE(::IsWindowVisible(dlg.item(IDC_BANNER_FRAME)));
    EXPECT_FALSE(::IsWindowVisible(dlg.item(IDC_BANNER)));
    DWORD hide = 0;
    // The collapse is stored as HideBanner=1. Expanding again stores 0 and restores the exact
    // window rectangle and list position.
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
    // A stored HideBanner=1 both collapses the banner at start and checks the box, so the next
    // click expands it.
    EXPECT_EQ(static_cast<UINT>(BST_CHECKED), ::IsDlgButtonChecked(dlg.hwnd(), IDC_HIDE_BANNER));
}

TEST_F(TrayDlgTest, TaskbarCreatedAddsTheIconAgain) {
    CTrayDlg& dlg = open({});
    NOTIFYICONDATAA data = {};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = dlg.hwnd();
    data.uID = CTrayDlg::kTrayIconId;
    // Deleting the icon behind the dialog's back, so that the shell no longer knows it, sets up
    // the state the broadcast is meant to repair.
    ASSERT_TRUE(::Shell_NotifyIconA(NIM_DELETE, &data));  // as if Explorer had restarted
    ASSERT_FALSE(iconKnownToShell());
    ::SendMessageA(dlg.hwnd(), ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_TRUE(iconKnownToShell());
}

// An add the shell refused (here: it had the icon already) still leaves no icon behind at exit.
TEST_F(TrayDlgTest, ExitRemovesTheIconEvenWhenItsAddFailed) {
    for (bool viaDestructor : {false, true}) {
        SCOPED_TRACE(viaDestructor ? "dialog destroyed" : "exit command");
        CTrayDlg& dlg = open({});
        const HWND owner = dlg.hwnd();
        ::SendMessageA(owner, ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
        ASSERT_FALSE(dlg.trayIconShown());
        ASSERT_TRUE(iconKnownToShell(owner));
        if (viaDestructor)
            dialog_.reset();
        else
            ::SendMessageA(owner, WM_COMMAND, ID_TRAY_EXIT, 0);
        // On either path, the dialog's destruction or the Exit command, the shell must no longer
        // know the icon.
        EXPECT_FALSE(iconKnownToShell(owner));
    }
}

TEST_F(TrayDlgTest, FeedbackOpensTheBrowserOrSaysThereIsNone) {
    // The feedback address is an argument this test program understands, so when the program is
    // launched as the browser it just lists its tests and ends.
    bannerIni("FeedbackURL=--gtest_list_tests\r\n");
    CTrayDlg& dlg = open({});
    {
        // OpenCommand sets the open command for .htm while it is in scope. Here it points at a
        // program that does not exist, so opening fails and IDS_ERR_NO_BROWSER is shown.
        traytest::OpenCommand missing(".htm", "\"C:\\nowhere\\web.exe\" -page \"%1\"");
        traytest::SeenModal seen;
        traytest::CloseNextModal(&seen);
        ::PostMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_FEEDBACK, 0);
        ASSERT_TRUE(kmtest::PumpUntil([&] { return seen.seen; }));
        EXPECT_EQ(app_->loadString(IDS_ERR_NO_BROWSER), seen.text);
    }
    // This test program stands in for the browser: given the address
    // "--gtest_list_tests" it lists its tests and ends.
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    // With this test program registered as the .htm handler, OpenInBrowser must report success.
    traytest::OpenCommand present(".htm", std::string(self) + " %1");
    EXPECT_TRUE(OpenInBrowser(*app_, "--gtest_list_tests"));
}

TEST_F(TrayDlgTest, PaletteHoldsTheSystemColoursAtBothEnds) {
    // The palette must have all 256 entries. The first ten must match the default palette's first
    // ten, and entries 246 to 255 its last ten (system entries 10 to 19).
    win::Palette palette(kmtray::CStatusPainter::CreateTrayPalette());
    ASSERT_TRUE(palette);
    PALETTEENTRY entries[256] = {}, system[20] = {};
    ASSERT_EQ(256u, ::GetPaletteEntries(palette.get(), 0, 256, entries));
    ::GetPaletteEntries(static_cast<HPALETTE>(::GetStockObject(DEFAULT_PALETTE)), 0, 20, system);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(system[i].peRed, entries[i].peRed);
        EXPECT_EQ(system[10 + i].peBlue, entries[246 + i].peBlue);
        // The system colours carry no flags, while each entry in between is PC_NOCOLLAPSE.
        EXPECT_EQ(0, entries[i].peFlags);
    }
    for (int i = 10; i < 246; ++i) EXPECT_EQ(PC_NOCOLLAPSE, entries[i].peFlags) << i;
}

// The tray dialog with the commands it receives recorded.
class RecordingTrayDlg : public CTrayDlg {
public:
    using CTrayDlg::CTrayDlg;
    // Every command id the dialog receives, in order.
    std::vector<WORD> commands;

protected:
    // Every id is recorded. The logo's id counts as handled without reaching the base class,
    // because || skips the base call once the first test is true.
    bool onCommand(WORD id, WORD code, HWND control) override {
        commands.push_back(id);
        return id == IDC_OEM_LOGO || CTrayDlg::onCommand(id, code, control);
    }
};

class OemLogoTest : public TrayDlgTest {
protected:
    RecordingTrayDlg& openRecording() {
        // Builds its own banner configuration and RecordingTrayDlg instead of using open(), so
        // that onCommand is overridden. dialog_ takes ownership, and quitOnDestroy is off so that
        // destroying the dialog does not end the test's loop.
        banners_.reset(new CBannerCfg(folder_));
        CTrayDlg::Params params;
        params.quitOnDestroy = false;
        auto* dlg = new RecordingTrayDlg(*app_, *banners_, params);
        dialog_.reset(dlg);
        EXPECT_TRUE(dlg->create());
        return *dlg;
    }
    // Measures the logo's up bitmap, loaded by prefix plus "U" from the resource module.
    BITMAP upBitmap() {
        win::Bitmap up(::LoadBitmapA(resources_, KM_OEM_BITMAP_PREFIX "U"));
        BITMAP info = {};
        EXPECT_TRUE(up && ::GetObjectA(up.get(), sizeof info, &info));
        return info;
    }
    void activate(HWND dialog) {
        ::ShowWindow(dialog, SW_SHOW);
        ::SetForegroundWindow(dialog);
        // Waits until the window has really become active, since the hover behaviour below depends
        // on the active window.
        ASSERT_TRUE(kmtest::PumpUntil([&] { return ::GetActiveWindow() == dialog; }, 10000));
    }
};

TEST_F(OemLogoTest, SizedToItsBitmapTakesTheMouseOnHoverAndClicksAsCommand1091) {
    RecordingTrayDlg& dlg = openRecording();
    HWND logo = dlg.item(IDC_OEM_LOGO);
    ASSERT_EQ(logo, dlg.oemLogo().hwnd());
    const BITMAP up = upBitmap();
    RECT placed = WindowRect(logo);
    ::MapWindowPoints(nullptr, dlg.hwnd(), reinterpret_cast<POINT*>(&placed), 2);
    // Both corners are set to the template's top-left point, so MapDialogRect turns the dialog
    // units into pixel coordinates for that point.
    RECT item = {252, 246, 252, 246};  // the template's top-left corner, in dialog units
    ::MapDialogRect(dlg.hwnd(), &item);
    // The logo is its bitmap plus a 4-pixel border on every side. A 100 by 40 bitmap would give a
    // 108 by 48 window placed 4 pixels above and to the left of the template's position.
    EXPECT_EQ(up.bmWidth + 8, placed.right - placed.left);
    EXPECT_EQ(up.bmHeight + 8, placed.bottom - placed.top);
    EXPECT_EQ(item.left - 4, placed.left);
    EXPECT_EQ(item.top - 4, placed.top);
    // Grown to its bitmap, it still ends where the panels above it end.
    RECT details = WindowRect(dlg.item(IDC_GROUP_DETAILS));
    ::MapWindowPoints(nullptr, dlg.hwnd(), reinterpret_cast<POINT*>(&details), 2);
    // The grown logo must not reach past the right edge of the details group above it.
    EXPECT_LE(placed.right, details.right);

    // While another window is active the pointer takes nothing.
    win::Window other(::CreateWindowExA(0, "Static", "other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                        nullptr, nullptr, nullptr));
    activate(other.get());
    ::SendMessageA(logo, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // A mouse move over the logo while another window is active takes neither capture nor focus.
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_NE(logo, ::GetFocus());

    activate(dlg.hwnd());
    ::SendMessageA(logo, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    // Once the dialog is active, hovering captures the mouse, takes the focus and shows the link
    // cursor from the resource module.
    EXPECT_EQ(logo, ::GetCapture());
    EXPECT_EQ(logo, ::GetFocus());
    EXPECT_EQ(::LoadCursorA(resources_, MAKEINTRESOURCEA(IDC_CURSOR_LINK)), ::GetCursor());
    ::SendMessageA(logo, WM_MOUSEMOVE, 0, MAKELPARAM(-3, 5));
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_EQ(::LoadCursor(nullptr, IDC_ARROW), ::GetCursor());

    // Hovering first, then clicking at the centre, must deliver the logo's command exactly once.
    const LPARAM centre = MAKELPARAM((placed.right - placed.left) / 2, (placed.bottom - placed.top) / 2);
    ::SendMessageA(logo, WM_MOUSEMOVE, 0, centre);
    ::PostMessageA(logo, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    ::PostMessageA(logo, WM_LBUTTONUP, 0, centre);
    ASSERT_TRUE(kmtest::PumpUntil([&] {
        return std::count(dlg.commands.begin(), dlg.commands.end(), WORD(IDC_OEM_LOGO)) == 1;
    }, 10000));
}

TEST_F(OemLogoTest, AttachFailsWithoutTheUpBitmapOrTheItemAndLeavesTheItemAlone) {
    CTrayDlg& dlg = open({});
    HWND logo = dlg.item(IDC_OEM_LOGO);
    // The window procedure is saved before the failing attaches, so the check at the end can show
    // that none of them subclassed the item.
    const LONG_PTR procedure = ::GetWindowLongPtrW(logo, GWLP_WNDPROC);
    struct Case {
        const char* prefix;
        int item;
    } cases[] = {
        {"NOSUCHLOGO", IDC_OEM_LOGO},
        {KM_OEM_BITMAP_PREFIX, 4711},
        {KM_OEM_BITMAP_PREFIX, IDC_OEM_LOGO},  // taken already by the dialog's own
    };
    for (const Case& c : cases) {
        COrvaneBtn button(c.prefix);
        EXPECT_FALSE(button.attach(dlg.hwnd(), c.item, resources_, IDC_CURSOR_LINK)) << c.prefix << " " << c.item;
        // A failed attach leaves the button without a window.
        EXPECT_EQ(nullptr, button.hwnd());
    }
    EXPECT_EQ(procedure, ::GetWindowLongPtrW(logo, GWLP_WNDPROC));
    EXPECT_EQ(logo, dlg.oemLogo().hwnd());
}

TEST_F(OemLogoTest, WhiteOfTheBitmapShowsThePanelAndTheFocusIsFramed) {
    CTrayDlg& dlg = open({});
    activate(dlg.hwnd());
    HWND logo = dlg.item(IDC_OEM_LOGO);
    // A white and a dark pixel of the up bitmap, to find on the screen.
    win::Bitmap up(::LoadBitmapA(resources_, KM_OEM_BITMAP_PREFIX "U"));
    const BITMAP info = upBitmap();
    // Each point is the first matching pixel in row-major order; (-1, -1) means none was found.
    POINT white = {-1, -1}, dark = {-1, -1};
    {
        win::MemoryDc memory(::CreateCompatibleDC(nullptr));
        win::SelectObjectScope select(memory.get(), up.get());
        for (int y = 0; y < info.bmHeight; ++y)
            for (int x = 0; x < info.bmWidth; ++x) {
                const COLORREF c = ::GetPixel(memory.get(), x, y);
                if (c == RGB(255, 255, 255) && white.x < 0) white = {x, y};
                // A channel sum below 200 marks a pixel as dark.
                if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 200 && dark.x < 0) dark = {x, y};
            }
    }
    ASSERT_GE(white.x, 0);
    ASSERT_GE(dark.x, 0);
    ::SetFocus(logo);
    ::RedrawWindow(dlg.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    kmtest::PumpFor(300);
    HBITMAP shot = kmtest::CaptureWindow(dlg.hwnd());
    ASSERT_TRUE(shot);
    const RECT window = WindowRect(dlg.hwnd()), placed = WindowRect(logo);
    // The bitmap is drawn 4 pixels inside the logo's window, so both offsets add that border to
    // the logo's position in the capture.
    const int x0 = placed.left - window.left + 4, y0 = placed.top - window.top + 4;
    // White in the bitmap must come out as the panel grey 0xC0C0C0, which reads the same in either
    // byte order.
    EXPECT_EQ(0xC0C0C0u, kmtest::PixelAt(shot, x0 + white.x, y0 + white.y));
    // A dark pixel of the bitmap shows dark (on 8-bit displays as its nearest palette colour).
    const COLORREF seen = kmtest::PixelAt(shot, x0 + dark.x, y0 + dark.y);
    EXPECT_LT(GetRValue(seen) + GetGValue(seen) + GetBValue(seen), 300) << std::hex << seen;
    // The focus rectangle, 1 pixel in, is dotted: not all of its top row is the panel's grey.
    int greyOnFocusRow = 0;
    // Row 1 from the logo's top, excluding the two corner columns, holds width - 2 pixels. With
    // the focus shown, fewer than all of them are grey.
    for (int x = 1; x < placed.right - placed.left - 1; ++x)
        greyOnFocusRow += kmtest::PixelAt(shot, placed.left - window.left + x, placed.top - window.top + 1) ==
                          0xC0C0C0u;
    EXPECT_LT(greyOnFocusRow, placed.right - placed.left - 2);
    // The capture is saved to the output folder so a failure can be looked at.
    kmtest::SavePng(shot, kmtest::OutputFolder() + L"oem_logo.png");
    ::DeleteObject(shot);

    // Without the focus the same row is the panel's grey again.
    ::SetFocus(dlg.item(IDC_HIDE_BANNER));
    kmtest::PumpFor(300);
    shot = kmtest::CaptureWindow(dlg.hwnd());
    ASSERT_TRUE(shot);
    greyOnFocusRow = 0;
    for (int x = 1; x < placed.right - placed.left - 1; ++x)
        greyOnFocusRow += kmtest::PixelAt(shot, placed.left - window.left + x, placed.top - window.top + 1) ==
                          0xC0C0C0u;
    // Without the focus, every pixel of that row is the panel grey.
    EXPECT_EQ(placed.right - placed.left - 2, greyOnFocusRow);
    ::DeleteObject(shot);
}

// Pressed, the logo shows its down bitmap; disabled, its disabled one; released, the up one again.
TEST_F(OemLogoTest, PressedAndDisabledLogoShowsItsBitmapForThatState) {
    CTrayDlg& dlg = open({});
    activate(dlg.hwnd());
    HWND logo = dlg.item(IDC_OEM_LOGO);
    ::SetFocus(dlg.item(IDC_HIDE_BANNER));  // the focused bitmap stays out of it
    // U, D and X name the up, down and disabled bitmaps, each loaded as prefix plus letter.
    const char* states[] = {"U", "D", "X"};
    std::vector<win::Bitmap> bitmaps;  // first, so that they outlive the DCs holding them
    std::vector<std::unique_ptr<win::MemoryDc>> dcs;
    for (const char* state : states) {
        bitmaps.emplace_back(::LoadBitmapA(resources_, (std::string(KM_OEM_BITMAP_PREFIX) + state).c_str()));
        ASSERT_TRUE(bitmaps.back()) << state;
        dcs.emplace_back(new win::MemoryDc(::CreateCompatibleDC(nullptr)));
        ::SelectObject(dcs.back()->get(), bitmaps.back().get());
    }
    const BITMAP info = upBitmap();
    // For each state a pixel of its bitmap that neither other bitmap has there, nor the panel.
    POINT telling[3];
    for (int i = 0; i < 3; ++i) {
        telling[i] = {-1, -1};
        // Each search stops at the first pixel that differs from white, from the panel grey and
        // from both other bitmaps at the same point. So if a state's pixel shows, only that bitmap
        // can be on screen.
        for (int y = 0; y < info.bmHeight && telling[i].x < 0; ++y)
            for (int x = 0; x < info.bmWidth && telling[i].x < 0; ++x) {
                const COLORREF c = ::GetPixel(dcs[i]->get(), x, y);
                if (c != RGB(255, 255, 255) && c != RGB(192, 192, 192) &&
                    c != ::GetPixel(dcs[(i + 1) % 3]->get(), x, y) && c != ::GetPixel(dcs[(i + 2) % 3]->get(), x, y))
                    telling[i] = {x, y};
            }
        ASSERT_GE(telling[i].x, 0) << states[i];
    }
    const struct {
        const char* what;
        std::function<void()> act;
        int shows;  // index into states
    } cases[] = {
        {"pressed", [&] { ::SendMessageA(logo, BM_SETSTATE, TRUE, 0); }, 1},
        {"released", [&] { ::SendMessageA(logo, BM_SETSTATE, FALSE, 0); }, 0},
        {"disabled", [&] { ::EnableWindow(logo, FALSE); }, 2},
        {"enabled again", [&] { ::EnableWindow(logo, TRUE); }, 0},
    };
    const RECT window = WindowRect(dlg.hwnd()), placed = WindowRect(logo);
    for (const auto& c : cases) {
        c.act();
        ::UpdateWindow(logo);
        kmtest::PumpFor(100);
        win::Bitmap shot(kmtest::CaptureWindow(dlg.hwnd()));
        ASSERT_TRUE(shot) << c.what;
        for (int i = 0; i < 3; ++i) {
            const COLORREF pixel = ::GetPixel(dcs[i]->get(), telling[i].x, telling[i].y);
            // The capture holds the colour with red and blue swapped, so the expected value is
            // built the same way.
            const COLORREF expected = RGB(GetBValue(pixel), GetGValue(pixel), GetRValue(pixel));  // as the shot holds it
            const COLORREF seen = kmtest::PixelAt(shot.get(), placed.left - window.left + 4 + telling[i].x,
                                                  placed.top - window.top + 4 + telling[i].y);
            // Each state's distinctive pixel must match only for the bitmap the case expects and
            // must differ for the other two. Case "disabled" expects index 2, the X bitmap.
            EXPECT_EQ(i == c.shows, seen == expected)
                << c.what << ": the " << states[i] << " bitmap's pixel " << std::hex << expected << ", seen " << seen;
        }
    }
}

// CTrayApp's start-up in this process, with fake services: what it asks of
// the update runner, the launch decision and the restart seam.
class TrayAppTest : public TrayDlgTest {
protected:
    void SetUp() override {
        TrayDlgTest::SetUp();
        // The product configuration, encoded with ConfigCipher, is written beside the running test
        // program, where CTrayApp looks for it.
        dcf_ = traytest::ExeFolder() + "pconfig.dcf";
        std::string plain = "[All]\r\nName=Keepmark App\r\n";
        std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        ConfigCipher().encodeBlock(bytes.data(), bytes.size());
        traytest::WriteFile(dcf_, std::string(bytes.begin(), bytes.end()));
        // kmtray finds its resource module beside it; here beside the build's.
        const std::string dll = traytest::ResourcePath().substr(0, traytest::ResourcePath().find_last_of("\\/"));
        ::SetDllDirectoryA(dll.c_str());
        // The fixture's app_ is replaced by a CTrayApp built on the same recording services, so
        // initInstance's requests land in the counters.
        app_.reset(new CTrayApp(::GetModuleHandleA(nullptr), services_));
    }
    void TearDown() override {
        // The app goes first, before the DLL directory is restored and the configuration deleted,
        // since it may still hold both.
        app_.reset();
        ::SetDllDirectoryA(nullptr);
        ::DeleteFileA(dcf_.c_str());
        TrayDlgTest::TearDown();
    }
    std::string dcf_;
};

TEST_F(TrayAppTest, UpdateOnlyRunsAnInteractiveCheckAndRestartsWhenItSaysSo) {
    updates_.result.code = CUpdateRunner::Restart;
    // "/u" runs only the interactive update check, without a pending install and without a dialog.
    // The Restart result calls the restart service once, and initInstance returns 0.
    EXPECT_EQ(0, app_->initInstance("/u /p=KM7"));
    ASSERT_EQ(1u, updates_.calls.size());
    EXPECT_FALSE(updates_.calls[0].automatic);
    EXPECT_FALSE(updates_.calls[0].installPending);
    EXPECT_EQ(nullptr, updates_.calls[0].dialog);
    EXPECT_EQ(1, restart_.calls);
    // The name comes from the Name key of the configuration written in SetUp.
    EXPECT_EQ("Keepmark App", app_->name());
}

TEST_F(TrayAppTest, PendingInstallRunComesFirstAndMayEndTheStart) {
    updates_.result.exitRequested = true;
    // With no arguments the pending-install check runs first and is automatic. Its exitRequested
    // result ends the start with 1 and without any restart.
    EXPECT_EQ(1, app_->initInstance(""));
    ASSERT_EQ(1u, updates_.calls.size());
    EXPECT_TRUE(updates_.calls[0].automatic);
    EXPECT_TRUE(updates_.calls[0].installPending);
    EXPECT_EQ(0, restart_.calls);
}

TEST_F(TrayAppTest, LaunchDecisionFailureAndPostponedMode) {
    launch_.ok = false;
    traytest::SeenModal seen;
    traytest::CloseNextModal(&seen);
    EXPECT_EQ(0, app_->initInstance(""));
    EXPECT_TRUE(seen.seen);
    char expected[512] = {};
    ::LoadStringA(resources_, IDS_ERR_LAUNCH_DECISION, expected, sizeof expected);
    EXPECT_STREQ(expected, seen.text.c_str());
    EXPECT_TRUE(expected[0]);

    // A fresh CTrayApp is built for the second half, so that no state from the failed start
    // carries over.
    app_.reset(new CTrayApp(::GetModuleHandleA(nullptr), services_));
    launch_.ok = true;
    launch_.mode = 2;  // postponed: ends without the tray dialog
    EXPECT_EQ(0, app_->initInstance(""));
    // Launch mode 2 returns 0 without creating any window of the tray class.
    EXPECT_FALSE(::FindWindowA(KM_TRAY_WINDOW_CLASS, nullptr));
}

}  // namespace

int main(int argc, char** argv) {
    // RunAsRecorder goes before gtest's setup. When it returns true the program ends with 0 and
    // runs no tests.
    if (traytest::RunAsRecorder(argc, argv)) return 0;
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already removed its own flags, so argv[1] is the first argument left, the
    // resource module's path.
    if (argc > 1) traytest::ResourcePath() = argv[1];
    ::OleInitialize(nullptr);  // as kmtray's start-up does, for the hosted controls
    // OLE stays initialised across all tests and is released only after the last.
    const int result = RUN_ALL_TESTS();
    ::OleUninitialize();
    return result;
}
