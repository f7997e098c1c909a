// The update wizard under Wine against update_bench.py's server: real runs of
// CUpdateRunner with kmtray's user interface, driven from a second thread by
// messages as a user would, with screenshots of both pages.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "external/pwlsrv/tests/bench_main.h"
#include "tests/support/win_test_support.h"
#include "updates/update_runner.h"
#include "updates/update_session.h"
#include "updates/wizard_ui.h"
#include "win32/sync.h"

namespace {

// Filled by StartBenchRun in main; the fixture takes the bench folder and server from it.
BenchRun g_run;
// Loaded from argv[4] in main before any test, and handed to the wizard user interface each
// fixture builds.
HMODULE g_resources = nullptr;

// ReadServerUrl always succeeds here; the wizard tests never exercise a run that is not set up.
class Settings : public UpdateRunSettings {
public:
    std::string folder, url;
    std::string KmtrayFolder() override { return folder; }
    bool ReadServerUrl(std::string& out) override {
        out = url;
        return true;
    }
    int DebugLevel() override { return 0; }
    bool ReadProxy(OVHTTPProxySettings&) override { return false; }
};

using Rows = std::vector<std::vector<std::wstring>>;

// Writes DisplayVersion, with its terminating null, under the given uninstall key, creating the
// key when it is missing.
void Installed(const char* key, const char* version) {
    const std::string path = std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + key;
    HKEY h = nullptr;
    ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr);
    ::RegSetValueExA(h, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                     static_cast<DWORD>(std::strlen(version) + 1));
    ::RegCloseKey(h);
}

// The driver's waits (the wizard's thread keeps running), long enough for
// the bench's slow server.
constexpr DWORD kWait = 30000;

// Reads at most 511 characters; longer text is cut.
std::wstring Text(HWND window) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(window, buffer, 512);
    return buffer;
}

struct DialogQuery {
    HWND owner, exclude, found;
};

// EnumWindows callback. It skips windows of other processes, windows whose class is not #32770,
// hidden windows, the excluded window, and windows with the wrong owner when an owner is set.
// Returning FALSE stops the enumeration at the first match.
BOOL CALLBACK MatchDialog(HWND window, LPARAM param) {
    auto* q = reinterpret_cast<DialogQuery*>(param);
    wchar_t name[16] = {};
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    ::GetClassNameW(window, name, 16);
    if (pid != ::GetCurrentProcessId() || std::wstring(name) != L"#32770" || !::IsWindowVisible(window) ||
        window == q->exclude || (q->owner && ::GetWindow(window, GW_OWNER) != q->owner))
        return TRUE;
    q->found = window;
    return FALSE;
}

// A dialog or message box of this process owned by owner (any owner when
// null), other than exclude.
HWND WaitForDialog(HWND owner, HWND exclude, DWORD timeoutMs) {
    // found stays null when the wait times out, so callers get null.
    DialogQuery q{owner, exclude, nullptr};
    kmtest::WaitUntil([&] {
        ::EnumWindows(&MatchDialog, reinterpret_cast<LPARAM>(&q));
        return q.found != nullptr;
    }, timeoutMs);
    return q.found;
}

// Answers the message box the wizard shows; its text.
std::wstring Answer(HWND sheet, int button) {
    // Waits up to 20 seconds for a box owned by the sheet; with none, Answer returns "".
    HWND box = WaitForDialog(sheet, nullptr, 20000);
    if (!box) return L"";
    // A box found while it is still being made may show before its text is
    // set or drop an early click: read until there is text, click until it goes.
    std::wstring text;
    kmtest::WaitUntil([&] {
        text.clear();
        for (const auto& t : kmtest::StaticTexts(box)) text += t;
        return !text.empty() || !::IsWindow(box);
    }, 5000);
    // Posts the click up to ten times, waiting a second after each for the box to close; the text
    // is returned even if the box stays.
    for (int tries = 0; tries < 10 && ::IsWindow(box); ++tries) {
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        kmtest::WaitUntil([&] { return !::IsWindow(box); }, 1000);
    }
    return text;
}

// The slow site keeps downloads in progress long enough for a driver to see the "Downloading"
// state and act during it.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.folder = g_run.bench + "\\wizard";
        settings_.url = g_run.server + "/slow/good";
        for (const char* sub : {"", "\\dimpls"}) ::CreateDirectoryA((settings_.folder + sub).c_str(), nullptr);
        std::ofstream(settings_.folder + "\\dimpls\\alpha.ini")
            << "[Product]\r\nProduct=alpha\r\nDisplayName=Alpha Tool\r\nUninstallKey=KmTestAlpha\r\n";
        std::ofstream(settings_.folder + "\\dimpls\\beta.ini")
            << "[Product]\r\nProduct=Beta\r\nDisplayName=Beta Suite\r\nUninstallKey=KmTestBeta\r\n";
        Installed("KmTestAlpha", "1.5");
        Installed("KmTestBeta", "2.5");
        char appData[MAX_PATH] = {};
        ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)));
        ::DeleteFileA((std::string(appData) + "\\Orvane\\Patchwell\\pwldb.dat").c_str());
        ForgetAcceptedManifests();
        std::string data;
        // downloads_ is the run's own download folder. The installers of earlier tests are removed
        // there so every test downloads again.
        updates::FindRunFolders(settings_.folder, data, downloads_);
        for (const char* file : {"alpha-2.0.exe", "beta-3.0.exe"}) ::DeleteFileA((downloads_ + file).c_str());
        CUpdateRunner::instance().Connect(&settings_, &ui_);
    }
    void TearDown() override {
        CUpdateRunner::instance().Connect(nullptr, nullptr);
        for (const char* key : {"KmTestAlpha", "KmTestBeta"})
            ::RegDeleteKeyA(HKEY_LOCAL_MACHINE,
                            (std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + key).c_str());
    }

    // Runs the update run on this thread while driver() works the wizard from another.
    int RunDriven(bool pending, const std::function<void()>& driver) {
        // Set by this thread once Run returns; the driver thread's clean-up loop runs until then.
        std::atomic<bool> ended{false};
        win::Thread thread([&] {
            driver();
            // Whatever the driver left open is closed, so that a failure never hangs the run.
            while (!ended) {
                HWND sheet = ui_.sheet();
                // The 500 ms wait is also the loop's pause between rounds.
                HWND box = WaitForDialog(nullptr, sheet, 500);
                if (box && !kmtest::StaticTexts(box).empty()) {
                    std::wstring text;
                    for (const auto& t : kmtest::StaticTexts(box)) text += t + L" | ";
                    ADD_FAILURE() << "a dialog was left open: " << std::string(text.begin(), text.end());
                    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
                    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                    continue;
                }
                if (sheet) {
                    ::EnableWindow(::GetDlgItem(sheet, IDCANCEL), TRUE);
                    ::PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
                }
            }
        });
        // The run is interactive with no product key; the driver runs the wizard it shows.
        const int result = CUpdateRunner::instance().Run(false, pending, exitRequested_, nullptr, "");
        // Set before join; without it the clean-up loop never ends and join never returns.
        ended = true;
        thread.join();
        return result;
    }

    HWND Sheet() {
        kmtest::WaitUntil([&] { return ui_.sheet() != nullptr; }, kWait);
        return ui_.sheet();
    }
    static HWND Page(HWND sheet) {
        return reinterpret_cast<HWND>(::SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
    }
    // Both rows on the first page, then Next; the download page.
    static HWND Next(HWND sheet) {
        // The first page is kept so the wait below can tell when the sheet has moved to another
        // page.
        HWND first = Page(sheet);
        kmtest::WaitUntil([&] { return ReadRows(first).size() == 2; }, kWait);
        ::PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        kmtest::WaitUntil([&] { return Page(sheet) != first; }, kWait);
        return Page(sheet);
    }
    static bool Finished(HWND page) {
        // Returns WaitUntil's result, so a page whose control 1009 never becomes visible gives
        // false after kWait.
        return kmtest::WaitUntil([&] { return ::IsWindowVisible(::GetDlgItem(page, 1009)) != FALSE; }, kWait);
    }
    // Two columns of list 1103 per row. RowIs compares the second column and is false while the
    // row does not exist yet.
    static Rows ReadRows(HWND page) { return kmtest::ReadListViewRows(::GetDlgItem(page, 1103), 2); }
    static bool RowIs(HWND page, size_t row, const wchar_t* text) {
        const Rows rows = ReadRows(page);
        return rows.size() > row && rows[row][1] == text;
    }
    // The sheet is brought forward and repainted, then given 300 ms, before it is saved.
    static void Screenshot(HWND sheet, const wchar_t* name) {
        ::SetForegroundWindow(sheet);
        ::RedrawWindow(sheet, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        ::Sleep(300);
        EXPECT_TRUE(kmtest::SaveScreenshot(sheet, name));
    }

    // Status of every download the engine kept, by distribution name.
    std::map<std::string, unsigned long> Statuses() {
        std::string data, download;
        updates::FindRunFolders(settings_.folder, data, download);
        updates::SessionSettings session{settings_.folder, g_run.server + "/good", 0, data, download, nullptr};
        auto engine = updates::OpenEngine(session);
        std::map<std::string, unsigned long> out;
        if (!engine) return out;
        for (const auto& d : engine->GetDistributionManager()->ListAllDownloads())
            out[d.first.c_str()] = d.second->GetDownloadStatus();
        engine->Terminate();
        return out;
    }

    // Downloads both distributions with a separate engine against /good and terminates it, so a
    // pending run finds both downloads.
    void DownloadEarlier() {
        std::string data, download;
        updates::FindRunFolders(settings_.folder, data, download);
        updates::SessionSettings session{settings_.folder, g_run.server + "/good", 0, data, download, nullptr};
        auto engine = updates::OpenEngine(session);
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(updates::CheckForUpdates(*engine, ""), 0u);
        for (const char* name : {"alpha-2.0", "beta-3.0"}) {
            PWLDownload* d = nullptr;
            ASSERT_EQ(engine->GetDistributionManager()->CreateDownload(name, &d), 0u);
            ASSERT_EQ(d->StartDownload(nullptr, nullptr, 500, false, nullptr), 0u);
        }
        engine->Terminate();
    }

    Settings settings_;
    // Built from g_resources, which main loads before RUN_ALL_TESTS.
    CUpdateWizardUi ui_{g_resources, "Keepmark", WM_APP};
    bool exitRequested_ = false;
    std::string downloads_;
};

TEST_F(WizardTest, DownloadsWithProgressThenInstallsAndFinishAsksToRestart) {
    Rows firstPage, downloading, finished;
    std::wstring total, unticked, bytesDone, question;
    const int result = RunDriven(false, [&] {
        HWND sheet = Sheet();
        HWND page = Page(sheet);
        kmtest::WaitUntil([&] { return ReadRows(page).size() == 2; }, kWait);
        firstPage = ReadRows(page);
        total = Text(::GetDlgItem(page, 1105));
        Screenshot(sheet, L"wizard-page1");
        // Nothing ticked: nothing to download, no Next.
        HWND list = ::GetDlgItem(page, 1103), next = ::GetDlgItem(sheet, 0x3024);
        // With both rows unticked, the test expects Next to be disabled and the total to read 0
        // bytes; ticking them again must enable Next.
        for (int row : {0, 1}) ListView_SetCheckState(list, row, FALSE);
        EXPECT_TRUE(kmtest::WaitUntil([&] { return !::IsWindowEnabled(next); }, kWait));
        unticked = Text(::GetDlgItem(page, 1105));
        for (int row : {0, 1}) ListView_SetCheckState(list, row, TRUE);
        EXPECT_TRUE(kmtest::WaitUntil([&] { return ::IsWindowEnabled(next) != FALSE; }, kWait));
        page = Next(sheet);
        // Waits until the first row is downloading and the progress bar has moved past 0.
        EXPECT_TRUE(kmtest::WaitUntil([&] {
            return RowIs(page, 0, L"Downloading") && ::SendMessageW(::GetDlgItem(page, 1034), PBM_GETPOS, 0, 0) > 0;
        }, kWait));
        downloading = ReadRows(page);
        bytesDone = Text(::GetDlgItem(page, 1109));
        Screenshot(sheet, L"wizard-page2-downloading");
        EXPECT_TRUE(Finished(page));
        finished = ReadRows(page);
        // The test expects Cancel to be disabled once both downloads are done.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(sheet, IDCANCEL)));
        Screenshot(sheet, L"wizard-page2-finished");
        ::PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        // Finish brings up the restart question. Answering Yes is what makes Run return 2.
        question = Answer(sheet, IDYES);
    });
    EXPECT_EQ(result, 2) << "the user agreed to restart";
    EXPECT_FALSE(exitRequested_);
    EXPECT_EQ(firstPage, (Rows{{L"Alpha Tool", firstPage.at(0).at(1)}, {L"Beta Suite", firstPage.at(1).at(1)}}));
    EXPECT_NE(firstPage[0][1].find(L"KB"), std::wstring::npos) << firstPage[0][1];
    EXPECT_EQ(total.rfind(L"Total download size: ", 0), 0u) << total;
    EXPECT_EQ(unticked, L"Total download size: 0 bytes");
    // While the first row downloads, the second row is expected to show Waiting.
    EXPECT_EQ(downloading.at(1).at(1), L"Waiting");
    EXPECT_NE(bytesDone.find(L" downloaded"), std::wstring::npos) << bytesDone;
    EXPECT_EQ(finished, (Rows{{L"Alpha Tool", L"Installed"}, {L"Beta Suite", L"Restart needed"}}));
    EXPECT_NE(question.find(L"must be restarted"), std::wstring::npos) << "32886";
    // The same statuses the pending-install test expects after the same two installs.
    EXPECT_EQ(Statuses(), (std::map<std::string, unsigned long>{{"alpha-2.0", 136}, {"beta-3.0", 392}}));
}

// Cancel is pressed while beta downloads. The prompt lists only alpha, which finished downloading,
// and declining it with Cancel keeps alpha downloaded (72) and beta cancelled (4).
TEST_F(WizardTest, CancelDuringADownloadOffersWhatWasDownloadedAndDecliningKeepsIt) {
    Rows rows, prompt;
    const int result = RunDriven(false, [&] {
        HWND sheet = Sheet();
        HWND page = Next(sheet);
        EXPECT_TRUE(kmtest::WaitUntil([&] { return RowIs(page, 1, L"Downloading"); }, kWait));
        ::PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
        HWND ask = WaitForDialog(sheet, nullptr, 30000);
        ASSERT_NE(ask, nullptr);
        rows = ReadRows(page);
        prompt = kmtest::ReadListViewRows(::GetDlgItem(ask, 1121), 1);
        ::PostMessageW(ask, WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(Finished(page));
        ::PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rows, (Rows{{L"Alpha Tool", L"Downloaded"}, {L"Beta Suite", L"Cancelled"}}));
    EXPECT_EQ(prompt, (Rows{{L"Alpha Tool"}}));
    EXPECT_EQ(Statuses(), (std::map<std::string, unsigned long>{{"alpha-2.0", 72}, {"beta-3.0", 4}}));
}

// With both installers downloaded earlier, the pending run opens on a page that installs them.
// Answering No to the restart question gives a result of 0.
TEST_F(WizardTest, APendingInstallRunInstallsWhatWasDownloadedAndNoKeepsTheComputerRunning) {
    DownloadEarlier();
    Rows rows;
    std::wstring question;
    const int result = RunDriven(true, [&] {
        HWND sheet = Sheet();
        HWND page = Page(sheet);
        EXPECT_TRUE(Finished(page));
        rows = ReadRows(page);
        ::PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
        question = Answer(sheet, IDNO);
    });
    EXPECT_EQ(result, 0) << "No: no restart";
    EXPECT_EQ(rows, (Rows{{L"Alpha Tool", L"Installed"}, {L"Beta Suite", L"Restart needed"}}));
    EXPECT_NE(question.find(L"must be restarted"), std::wstring::npos);
    EXPECT_EQ(Statuses(), (std::map<std::string, unsigned long>{{"alpha-2.0", 136}, {"beta-3.0", 392}}));
}

TEST_F(WizardTest, TheTraysExitDuringADownloadStopsItAndClosesTheWizard) {
    const int result = RunDriven(false, [&] {
        HWND sheet = Sheet();
        HWND page = Next(sheet);
        EXPECT_TRUE(kmtest::WaitUntil([&] { return RowIs(page, 0, L"Downloading"); }, kWait));
        // Forwarding 32771 while alpha downloads stops the run. exitRequested_ is then true, and
        // alpha is left with status 4.
        EXPECT_TRUE(CUpdateRunner::instance().ForwardCommand(32771));
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(exitRequested_);
    // A missing alpha gives 0, which fails the comparison with 4. Each Statuses() call opens its
    // own engine.
    EXPECT_EQ(Statuses().count("alpha-2.0") ? Statuses()["alpha-2.0"] : 0ul, 4ul) << "stopped, nothing installed";
}

TEST_F(WizardTest, TheTraysExitAfterUpdatesLetsTheDownloadsFinishAndInstallsNothing) {
    const int result = RunDriven(false, [&] {
        HWND sheet = Sheet();
        HWND page = Next(sheet);
        EXPECT_TRUE(kmtest::WaitUntil([&] { return RowIs(page, 0, L"Downloading"); }, kWait));
        // Forwarding 32774 lets both downloads finish. The sheet then closes by itself, with both
        // downloads at 8 and nothing installed.
        EXPECT_TRUE(CUpdateRunner::instance().ForwardCommand(32774));
        EXPECT_TRUE(kmtest::WaitUntil([&] { return ui_.sheet() == nullptr; }, kWait))
            << "closes by itself when the batch ends";
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(exitRequested_);
    EXPECT_EQ(Statuses(), (std::map<std::string, unsigned long>{{"alpha-2.0", 8}, {"beta-3.0", 8}}))
        << "both downloaded, neither installed";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!StartBenchRun(argc, argv, g_run)) return 2;
    // The resource library comes from argv[4]; without it, main prints its usage and returns 2.
    if (argc < 5 || !(g_resources = ::LoadLibraryA(argv[4]))) {
        std::fprintf(stderr, "usage: ... BENCH INSTALLER PWLOADER trayrENU.dll\n");
        return 2;
    }
    // The wizard pages use list views and progress bars, so both control classes are registered
    // before any test runs.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    ::InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
}
