// The tray dialog as the user reaches it: its system menu and the commands
// arriving from there, the tooltips, the tray icon's tip, and the exit an
// open update wizard refuses. Only windows, messages and the seams' fakes.
#include <gtest/gtest.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "external/trayr/trayr_ids.h"
#include "tests/support/win_test_support.h"
#include "tray/tray_dlg.h"
#include "tray_fakes.h"
#include "tray_test_support.h"

using namespace kmtray;

namespace {

class TrayWindowTest : public traytest::TrayFixture {
protected:
    struct FindTooltip {
        HWND owner, found;
    };
    static BOOL CALLBACK IsTooltipOf(HWND w, LPARAM lp) {
        auto* f = reinterpret_cast<FindTooltip*>(lp);
        char name[64] = {};
        ::GetClassNameA(w, name, sizeof name);
        if (::lstrcmpiA(name, TOOLTIPS_CLASSA) == 0 && ::GetWindow(w, GW_OWNER) == f->owner) f->found = w;
        return f->found == nullptr;
    }
    // The text the dialog's tooltip control holds for control (empty: no tool).
    static std::string ToolTipText(HWND dialog, HWND control) {
        FindTooltip find = {dialog, nullptr};
        ::EnumThreadWindows(::GetCurrentThreadId(), &IsTooltipOf, reinterpret_cast<LPARAM>(&find));
        if (!find.found) return "(no tooltip control)";
        char text[1024] = {};
        TOOLINFOA info = {};
        info.cbSize = TTTOOLINFOA_V1_SIZE;
        info.hwnd = dialog;
        info.uId = reinterpret_cast<UINT_PTR>(control);
        info.lpszText = text;
        ::SendMessageA(find.found, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&info));
        return text;
    }
};

// The system menu gains the tray's commands before its last item (Close),
// configure only unless hidden; each arrives as a system command and acts
// as the tray menu's command does.
TEST_F(TrayWindowTest, SystemMenuCommandsAndTheirSystemCommands) {
    for (bool hideConfigure : {false, true}) {
        SCOPED_TRACE(hideConfigure ? "configure hidden" : "configure shown");
        CTrayDlg::Params params;
        params.hideConfigureCommand = hideConfigure;
        CTrayDlg& dlg = open(params);
        HMENU system = ::GetSystemMenu(dlg.hwnd(), FALSE);
        // Before the system's own last item: the commands, then a separator (id 0).
        std::vector<UINT> expected = {ID_TRAY_ABOUT, ID_TRAY_FEEDBACK, ID_TRAY_CHECK_UPDATES, ID_TRAY_CONFIGURE, 0};
        if (hideConfigure) expected.erase(expected.begin() + 3);
        const int count = ::GetMenuItemCount(system) - 1;
        ASSERT_GE(count, static_cast<int>(expected.size()));
        std::vector<UINT> beforeLast;
        for (int i = count - static_cast<int>(expected.size()); i < count; ++i)
            beforeLast.push_back(::GetMenuItemID(system, i));
        EXPECT_EQ(expected, beforeLast);
        EXPECT_GE(::GetMenuItemID(system, count), static_cast<UINT>(SC_SIZE));  // a system command
        const struct {
            UINT id, text;
        } texts[] = {{ID_TRAY_ABOUT, IDS_SYSMENU_ABOUT},
                     {ID_TRAY_FEEDBACK, IDS_SYSMENU_FEEDBACK},
                     {ID_TRAY_CHECK_UPDATES, IDS_SYSMENU_UPDATES},
                     {ID_TRAY_CONFIGURE, IDS_SYSMENU_CONFIGURE}};
        for (const auto& t : texts) {
            if (t.id == ID_TRAY_CONFIGURE && hideConfigure) continue;
            char text[128] = {};
            ::GetMenuStringA(system, t.id, text, sizeof text, MF_BYCOMMAND);
            EXPECT_EQ(app_->loadString(t.text), text) << t.id;
            EXPECT_STRNE("", text) << t.id;
        }
    }

    // Feedback without a browser says so; the check's set-up failure is told too.
    bannerIni("FeedbackURL=http://feedback.example/\r\n");
    traytest::OpenCommand noBrowser(".htm", "\"C:\\nowhere\\web.exe\" \"%1\"");
    dialogs_.ok = false;  // the configure dialog cancelled: nothing else happens
    CTrayDlg& dlg = open({});
    const struct {
        UINT command;
        UINT box;  // the message the command shows; 0: none
        std::function<bool()> done;
    } cases[] = {
        {ID_TRAY_ABOUT, 0, [&] { return dialogs_.abouts == 1; }},
        {ID_TRAY_CONFIGURE, 0, [&] { return dialogs_.configures == 1; }},
        {ID_TRAY_CHECK_UPDATES, IDS_ERR_UPDATE_SETUP, [&] {
             return std::count_if(updates_.calls.begin(), updates_.calls.end(),
                                  [](const traytest::FakeUpdates::Call& call) { return !call.automatic; }) == 1;
         }},
        {ID_TRAY_FEEDBACK, IDS_ERR_NO_BROWSER, [] { return true; }},
    };
    for (const auto& c : cases) {
        traytest::SeenModal seen;
        if (c.box) traytest::CloseNextModal(&seen);
        ::PostMessageA(dlg.hwnd(), WM_SYSCOMMAND, c.command, 0);
        EXPECT_TRUE(kmtest::PumpUntil([&] { return (!c.box || seen.seen) && c.done(); }, 10000)) << c.command;
        if (c.box) {
            EXPECT_EQ(app_->loadString(c.box), seen.text) << c.command;
        }
    }
    EXPECT_TRUE(dlg.hwnd());
}

// Mode 3 of the configure dialog goes through the exit command, which an open update wizard refuses.
TEST_F(TrayWindowTest, ConfigureModeThreeIsRefusedByAnOpenUpdateWizard) {
    updates_.takeCommands = true;
    dialogs_.mode = 3;
    CTrayDlg& dlg = open({});
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_CONFIGURE, 0);
    EXPECT_EQ(std::vector<UINT>{ID_TRAY_EXIT}, updates_.forwarded);
    ASSERT_TRUE(dlg.hwnd());
    EXPECT_EQ(0, engine_.disconnects);
    EXPECT_TRUE(iconKnownToShell());
}

// The links show their addresses, the backup button the agent's name; the scan button has no tip.
TEST_F(TrayWindowTest, ButtonTooltips) {
    ASSERT_TRUE(productConfig("AboutBackupURL=http://about.example/backup\r\nDetailsURL=http://faq.example/q\r\n"
                              "OemURL=http://oem.example/\r\n"));
    CTrayDlg& dlg = open({});
    const struct {
        int control;
        const char* tip;
    } cases[] = {
        {IDC_BTN_ABOUT_BACKUP, "http://about.example/backup"},
        {IDC_BTN_DETAILS, "http://faq.example/q"},
        {IDC_OEM_LOGO, "http://oem.example/"},
        {IDC_BTN_START_BACKUP, "Microsoft Backup"},  // the fake engine's agent
        {IDC_BTN_SCAN, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.tip, ToolTipText(dlg.hwnd(), dlg.item(c.control))) << c.control;
}

// The icon's tip is the name, cut to the 63 bytes and terminator the shell's record holds,
// when the icon is added and again when the monitor is switched off.
TEST_F(TrayWindowTest, TrayIconTipIsTheNameCutToWhatTheRecordHolds) {
    const struct {
        std::string name, tip;
    } cases[] = {
        {"Keepmark Test", "Keepmark Test"},
        {std::string(63, 'k'), std::string(63, 'k')},
        {std::string(40, 'k') + std::string(60, 'm'), std::string(40, 'k') + std::string(23, 'm')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        traytest::ShellRecords shell;
        app_->useResources(resources_, c.name);
        CTrayDlg& dlg = open({});
        ASSERT_FALSE(shell.records.empty());
        EXPECT_EQ(static_cast<DWORD>(NIM_ADD), shell.records[0].message);
        const traytest::ShellRecords::Record* tip = shell.lastTip(dlg.hwnd());
        ASSERT_TRUE(tip);
        EXPECT_TRUE(tip->tipEnds);
        EXPECT_EQ(c.tip, tip->tip);

        dialogs_.mode = 0;
        const size_t before = shell.records.size();
        ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_CONFIGURE, 0);
        ASSERT_TRUE(dlg.monitorOff());
        tip = shell.lastTip(dlg.hwnd());
        ASSERT_TRUE(tip);
        EXPECT_GE(static_cast<size_t>(tip - shell.records.data()), before);  // sent again
        EXPECT_EQ(c.tip, tip->tip);
        dialog_.reset();
    }
}

}  // namespace
