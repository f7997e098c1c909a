// CUpdateRunner under Wine against update_bench.py's server, with a user
// interface that records what a run shows (the wizard pages are kmtray's).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "external/pwlsrv/tests/bench_main.h"
#include "updates/update_session.h"
#include "updates/update_runner.h"

namespace {

// Filled by StartBenchRun in main before any test runs; the fixture takes the bench folder and the
// server address from it.
BenchRun g_run;
// The uninstall key that alpha.ini's UninstallKey names. Its DisplayVersion is the installed
// version an offer is compared with: 1.5 leaves the /good feed's alpha-2.0 newer, and 2.0 leaves
// nothing to offer.
const char kAlphaUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KmTestAlpha";

// Answers the runner's questions from plain fields, so a test can change the kmtray folder, the
// server address, or whether ReadServerUrl succeeds before it calls Run.
class Settings : public UpdateRunSettings {
public:
    std::string folder, url;
    // When false, ReadServerUrl fails. WithoutBannerIniTheRunIsNotSetUp expects Run to return 1
    // with nothing shown.
    bool haveBanner = true;
    std::string KmtrayFolder() override { return folder; }
    bool ReadServerUrl(std::string& out) override {
        out = url;
        return haveBanner;
    }
    // Level 0 is the default debug level; the refusal tests check that the engine's log has their
    // lines even at this level.
    int DebugLevel() override { return 0; }
    bool ReadProxy(OVHTTPProxySettings&) override { return false; }
};

// Records each user-interface call as a string in shown, so a test can compare the exact sequence
// a run produced. The answers to the ask and the wizard come from answer and restart.
class RecordingUi : public UpdateRunUi {
public:
    std::vector<std::string> shown;  // in order
    bool answer = true;              // to the automatic run's question
    bool restart = false;            // at the end of the wizard
    std::vector<UpdateItem> wizardItems;
    // How many distributions the engine passed to ShowWizard held at that moment; a check limited
    // to one product key should leave 1.
    size_t distributionsAtWizard = 0;
    // Called inside ShowWizard while WizardShown() is true, so a test can make requests of the
    // runner while the wizard is up.
    std::function<void()> duringWizard;
    bool wizardShown = false;

    void ShowNotice() override { shown.push_back("notice"); }
    void CloseNotice() override { shown.push_back("close notice"); }
    // An insert is appended only when it is not empty, for example "message 32917: 2020-01-01
    // 00:00 UTC"; otherwise the line is just "message <id>".
    void ShowMessage(unsigned id, const std::string& insert) override {
        shown.push_back("message " + std::to_string(id) + (insert.empty() ? "" : ": " + insert));
    }
    bool AskToShowUpdates(HWND) override {
        shown.push_back("ask");
        return answer;
    }
    // Records "download page" when the runner asks for the wizard without its first page. The
    // returned restart flag is what AnInteractiveCheckShowsBothPagesAndPassesOnTheRestart expects
    // Run to turn into a result of 2.
    bool ShowWizard(PWLServer& engine, std::vector<UpdateItem>& items, bool withFirstPage) override {
        shown.push_back(withFirstPage ? "wizard" : "download page");
        wizardItems = items;
        distributionsAtWizard = engine.GetDistributionManager()->GetDistributionList().size();
        wizardShown = true;
        if (duringWizard) duringWizard();
        // Cleared after duringWizard returns, so ForwardCommand after the run finds no wizard and
        // returns false.
        wizardShown = false;
        return restart;
    }
    bool WizardShown() override { return wizardShown; }
    void BringWizardForward() override { shown.push_back("forward"); }
    void ForwardToWizard(UINT id) override { shown.push_back("command " + std::to_string(id)); }
    std::string EmptyDescription() override { return "(no description)"; }
};

using Shown = std::vector<std::string>;

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings_.folder = g_run.bench + "\\runner";
        settings_.url = g_run.server + "/good";
        // CreateDirectoryA fails when the folder already exists; the result is ignored because
        // only the folder's existence matters.
        for (const char* sub : {"", "\\dimpls"}) ::CreateDirectoryA((settings_.folder + sub).c_str(), nullptr);
        std::ofstream(settings_.folder + "\\dimpls\\alpha.ini")
            << "[Product]\r\nProduct=alpha\r\nDisplayName=Alpha Tool\r\nUninstallKey=KmTestAlpha\r\n";
        // Every test starts with alpha 1.5 installed, so the /good feed has a newer alpha unless a
        // test installs 2.0.
        InstalledAlpha("1.5");
        // A fresh database in the run's data folder.
        char appData[MAX_PATH] = {};
        // The database file and the remembered manifests are removed so that each test starts
        // fresh. The refusal test depends on this, because its first run is what records serial 5.
        ASSERT_TRUE(SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)));
        ::DeleteFileA((std::string(appData) + "\\Orvane\\Patchwell\\pwldb.dat").c_str());
        ForgetAcceptedManifests();
        engineLog_ = std::string(appData) + "\\Orvane\\Patchwell\\pwlsrv.log";
        // The runner must be connected before Run. TearDown connects nulls, so the runner holds no
        // pointer into a fixture that is about to be destroyed.
        CUpdateRunner::instance().Connect(&settings_, &ui_);
    }
    void TearDown() override {
        CUpdateRunner::instance().Connect(nullptr, nullptr);
        ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAlphaUninstall);
    }
    static void InstalledAlpha(const char* version) {
        HKEY key = nullptr;
        ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAlphaUninstall, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        ::RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                         static_cast<DWORD>(std::strlen(version) + 1));
        ::RegCloseKey(key);
    }
    // exitRequested_ is set to true before every run so a test can tell that the runner wrote it.
    // AnAutomaticRunThatFindsNothingShowsNothing expects false afterwards.
    int Run(bool automatic, bool pending, const std::string& key = "") {
        exitRequested_ = true;  // a run always says
        return CUpdateRunner::instance().Run(automatic, pending, exitRequested_, nullptr, key);
    }

    // Reads the whole log in binary; a missing log gives an empty string, so every find then
    // fails.
    std::string EngineLog() const {
        std::ifstream in(engineLog_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    Settings settings_;
    RecordingUi ui_;
    std::string engineLog_;
    bool exitRequested_ = false;
};

// With 2.0 installed nothing is newer. An automatic run then returns 0 without any notice,
// question or message.
TEST_F(RunnerTest, AnAutomaticRunThatFindsNothingShowsNothing) {
    InstalledAlpha("2.0");
    EXPECT_EQ(Run(true, false), 0);
    EXPECT_EQ(ui_.shown, Shown{});
    EXPECT_FALSE(exitRequested_);
}

TEST_F(RunnerTest, InteractiveRunsSayWhyThereIsNothing) {
    EXPECT_EQ(Run(false, false, "letterpath"), 0);
    EXPECT_EQ(ui_.shown, (Shown{"notice", "close notice", "message 32867"})) << "no installed version carries the key";
    ui_.shown.clear();
    InstalledAlpha("2.0");
    EXPECT_EQ(Run(false, false), 0);
    EXPECT_EQ(ui_.shown, (Shown{"notice", "close notice", "message 32867"})) << "nothing offered";
    ui_.shown.clear();
    // Nothing listens on port 1 of the local address, so the check cannot reach any server.
    settings_.url = "http://127.0.0.1:1/none";
    EXPECT_EQ(Run(false, false), 0);
    EXPECT_EQ(ui_.shown, (Shown{"notice", "close notice", "message 32896"})) << "no server";
}

// Refused update information is never "no updates": an interactive run names
// the refusal, an automatic one stays quiet, and both leave it in the engine's
// log at the default debug level.
TEST_F(RunnerTest, RefusedUpdateInformationIsNamedWhenAskedAndLoggedWhenAutomatic) {
    // The first automatic run against /good accepts its manifest, which the comment gives as
    // serial 5. Declining the ask stops the run there, and the "old" case below is then compared
    // with that serial (3 against 5).
    ui_.answer = false;
    ASSERT_EQ(Run(true, false), 0);  // serial 5 accepted
    ASSERT_EQ(ui_.shown, (Shown{"ask"}));
    // Each case gives the site under the server, the message an interactive run shows, and the
    // text both kinds of run must leave in the log.
    struct Case {
        const char* site;
        const char* message;
        const char* logged;
    } cases[] = {{"badsig", "message 32913", "refused: the signature does not verify"},
                 {"unsigned", "message 32913", "refused: manifest not signed"},
                 {"old", "message 32914", "refused: serial 3 is older than 5"},
                 {"expired", "message 32917: 2020-01-01 00:00 UTC", "refused: serial 6 expired on 2020-01-01T00:00:00Z"},
                 {"otherfeed", "message 32913", "published for the feed \"keepmark-beta\""}};
    for (const Case& c : cases) {
        settings_.url = g_run.server + "/" + c.site;
        for (bool automatic : {false, true}) {
            ui_.shown.clear();
            ::DeleteFileA(engineLog_.c_str());
            EXPECT_EQ(Run(automatic, false), 0);
            EXPECT_EQ(ui_.shown, automatic ? Shown{} : (Shown{"notice", "close notice", c.message})) << c.site;
            EXPECT_NE(EngineLog().find(c.logged), std::string::npos) << c.site << (automatic ? " automatic" : "");
        }
    }
}

// Without a release key nothing can verify: a development build says that
// updates are not configured, never that the signature is bad.
TEST_F(RunnerTest, ADevelopmentBuildSaysUpdatesAreNotConfigured) {
    // An empty trusted key makes PWLUpdatesConfigured false. TrustBenchKey at the end restores the
    // bench key so that later tests can verify manifests again.
    pwl::SetTrustedKeyForTesting({});
    EXPECT_FALSE(PWLUpdatesConfigured());
    for (bool automatic : {false, true}) {
        ui_.shown.clear();
        ::DeleteFileA(engineLog_.c_str());
        EXPECT_EQ(Run(automatic, false), 0);
        EXPECT_EQ(ui_.shown, automatic ? Shown{} : (Shown{"notice", "close notice", "message 32915"}));
        EXPECT_NE(EngineLog().find("development build: no release key was built in"), std::string::npos);
        EXPECT_NE(EngineLog().find("no update check: updates are not configured"), std::string::npos);
    }
    ASSERT_TRUE(TrustBenchKey(g_run.bench));
    EXPECT_TRUE(PWLUpdatesConfigured());
}

// "ALPHA" limits the check to the alpha product, which is why the engine holds one distribution
// when the wizard appears. restart=true becomes a result of 2.
TEST_F(RunnerTest, AnInteractiveCheckShowsBothPagesAndPassesOnTheRestart) {
    ui_.restart = true;
    EXPECT_EQ(Run(false, false, "ALPHA"), 2);
    EXPECT_EQ(ui_.shown, (Shown{"notice", "close notice", "wizard"}));
    EXPECT_EQ(ui_.distributionsAtWizard, 1u);
}

// An automatic run shows no notice. It asks first and shows the wizard only when the answer is
// yes.
TEST_F(RunnerTest, AnAutomaticRunAsksFirst) {
    ui_.answer = false;
    EXPECT_EQ(Run(true, false), 0);
    EXPECT_EQ(ui_.shown, (Shown{"ask"}));
    ui_.shown.clear();
    ui_.answer = true;
    EXPECT_EQ(Run(true, false), 0);
    EXPECT_EQ(ui_.shown, (Shown{"ask", "wizard"}));
}

// Without a server address, Run returns 1 before it shows anything, and the runner is not left
// busy.
TEST_F(RunnerTest, WithoutBannerIniTheRunIsNotSetUp) {
    settings_.haveBanner = false;
    EXPECT_EQ(Run(false, false), 1);
    EXPECT_EQ(ui_.shown, Shown{});
    EXPECT_FALSE(CUpdateRunner::instance().busy());
}

// The first pending run finds nothing downloaded and shows nothing. The block then downloads
// alpha-2.0 with its own engine on the runner's folders, and closes that engine at the end of the
// block before the second run opens them.
TEST_F(RunnerTest, APendingInstallRunShowsOnlyTheDownloadPageForWhatWasDownloaded) {
    EXPECT_EQ(Run(true, true), 0);
    EXPECT_EQ(ui_.shown, Shown{}) << "nothing downloaded yet";
    // Downloaded in an earlier run, as the download page would have done it.
    {
        std::string data, download;
        updates::FindRunFolders(settings_.folder, data, download);
        updates::SessionSettings session{settings_.folder, settings_.url, 0, data, download, nullptr};
        auto engine = updates::OpenEngine(session);
        ASSERT_NE(engine, nullptr);
        // An empty key checks every product.
        ASSERT_EQ(updates::CheckForUpdates(*engine, ""), 0u);
        PWLDownload* pending = nullptr;
        ASSERT_EQ(engine->GetDistributionManager()->CreateDownload("alpha-2.0", &pending), 0u);
        ASSERT_EQ(pending->StartDownload(nullptr, nullptr, 500, false, nullptr), 0u);
    }
    EXPECT_EQ(Run(true, true), 0);
    // A pending run shows only the download page, with the one downloaded item and its download
    // attached.
    EXPECT_EQ(ui_.shown, (Shown{"download page"}));
    ASSERT_EQ(ui_.wizardItems.size(), 1u);
    EXPECT_EQ(ui_.wizardItems[0].productName, "Alpha Tool");
    ASSERT_NE(ui_.wizardItems[0].download, nullptr);
}

TEST_F(RunnerTest, ASecondRequestDuringTheWizardBringsItForwardAndAnExitIsPassedOn) {
    // Starting at -1, so if the nested Run never happens EXPECT_EQ(inner, 0) fails.
    int inner = -1;
    bool innerExit = true;
    ui_.duringWizard = [&] {
        inner = CUpdateRunner::instance().Run(true, false, innerExit, nullptr, "");
        EXPECT_TRUE(CUpdateRunner::instance().ForwardCommand(32771));
    };
    // The nested Run inside the wizard returns 0 and only records "forward". ForwardCommand(32771)
    // reaches the wizard as "command 32771", and the outer run then leaves exitRequested_ true.
    EXPECT_EQ(Run(false, false), 0);
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(ui_.shown, (Shown{"notice", "close notice", "wizard", "forward", "command 32771"}));
    EXPECT_TRUE(exitRequested_);
    EXPECT_FALSE(CUpdateRunner::instance().ForwardCommand(32771)) << "no wizard any more";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Returns 2 before any test when the bench cannot be started.
    if (!StartBenchRun(argc, argv, g_run)) return 2;
    return RUN_ALL_TESTS();
}
