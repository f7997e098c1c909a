// The engine side of update runs under Wine against update_bench.py's server:
// the run's folders, a check for one product key, and the pending downloads a
// start-up run installs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "external/pwlsrv/tests/bench_main.h"
#include "tests/support/win_test_support.h"
#include "updates/online_page.h"
#include "updates/update_session.h"

namespace {

// Set in main from the bench run and argv[3]; every fixture builds its folders and addresses from
// them.
std::string g_bench, g_installer, g_server, g_browser;

const char kAlphaUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KmTestAlpha";

// Each test gets a folder named after itself, so data, downloads and plug-ins never carry over
// between tests.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A kmtray folder of its own for each test, with its plug-ins.
        folder_ = g_bench + "\\session-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The data and downloads folders are passed directly in settings_, not found with
        // FindRunFolders, so they lie inside the test's own folder.
        for (const char* sub : {"", "\\dimpls", "\\data", "\\downloads"}) ::CreateDirectoryA((folder_ + sub).c_str(), nullptr);
        ::DeleteFileA((folder_ + "\\data\\pwldb.dat").c_str());
        // The database, the remembered manifests and the earlier alpha installer are removed, so
        // each test checks and downloads from scratch.
        ForgetAcceptedManifests();
        ::DeleteFileA((folder_ + "\\downloads\\alpha-2.0.exe").c_str());
        std::ofstream(folder_ + "\\dimpls\\alpha.ini")
            << "[Product]\r\nProduct=alpha\r\nDisplayName=Alpha Tool\r\nUninstallKey=KmTestAlpha\r\n";
        // Beta is found through a VersionFile that points at the bench installer, not through an
        // uninstall key.
        std::ofstream(folder_ + "\\dimpls\\beta.ini") << "[Product]\r\nProduct=beta\r\nVersionFile=" << g_installer
                                                       << "\r\n";
        HKEY key = nullptr;
        ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAlphaUninstall, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        ::RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.5"), 4);
        ::RegCloseKey(key);
        settings_.kmtrayFolder = folder_;
        settings_.serverUrl = g_server + "/good";
        settings_.dataFolder = folder_ + "\\data";
        // The trailing backslash matches the form FindRunFolders returns, which the folders test
        // expects to end in one.
        settings_.downloadFolder = folder_ + "\\downloads\\";
    }
    void TearDown() override { ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAlphaUninstall); }

    std::string folder_;
    updates::SessionSettings settings_;
};

TEST_F(SessionTest, TheRunsFoldersExistAndDownloadsGoIntoAFolderOfTheirOwn) {
    char temporary[MAX_PATH + 1] = {};
    // GetTempPathA returns a path that ends in a backslash, so the folder name is appended
    // directly.
    ASSERT_NE(::GetTempPathA(sizeof temporary, temporary), 0u);
    const std::string own = std::string(temporary) + "Keepmark Updates";
    ::RemoveDirectoryA(own.c_str());  // made again when missing
    std::string data, download;
    // Whatever folder is passed, the data folder is expected under the engine's folder in
    // application data, and the download folder is a fixed folder under the temporary path.
    updates::FindRunFolders("C:\\KM", data, download);
    EXPECT_NE(data.find("\\Orvane\\Patchwell"), std::string::npos) << data;
    EXPECT_NE(::GetFileAttributesA(data.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(download, own + "\\");
    const DWORD attributes = ::GetFileAttributesA(own.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << own;
}

// "ALPHA" differs in case from the product name alpha and still selects it, giving one
// distribution. "(none)" is the text the item gets when there is no description; this distribution
// has one.
TEST_F(SessionTest, AProductKeyChecksOnlyThatProduct) {
    auto engine = updates::OpenEngine(settings_);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(updates::CheckForUpdates(*engine, "ALPHA"), 0u);
    const PWLDistributionMap& list = engine->GetDistributionManager()->GetDistributionList();
    ASSERT_EQ(list.size(), 1u);
    UpdateItem item;
    ASSERT_TRUE(updates::BuildItem(*engine, *list.begin()->second, "(none)", item));
    EXPECT_EQ(item.distributionName, "alpha-2.0");
    EXPECT_EQ(item.productName, "Alpha Tool");
    EXPECT_EQ(item.description, "alpha-2.0 brings alpha up to 2.0.");
    EXPECT_EQ(item.iconGroup, 4);
    EXPECT_GT(item.size, 0u);

    // No installed product carries the key "letterpath", so the check returns PWL_NOT_FOUND.
    EXPECT_EQ(updates::CheckForUpdates(*engine, "letterpath"), PWL_NOT_FOUND) << "no installed version carries it";
    // An unrestricted check afterwards leaves two distributions, one for alpha and one for beta.
    EXPECT_EQ(updates::CheckForUpdates(*engine, ""), 0u);
    EXPECT_EQ(engine->GetDistributionManager()->GetDistributionList().size(), 2u);
}

// Before anything is downloaded, CollectPendingDownloads succeeds with an empty list. The download
// made in the block is then found by a second engine opened after the first engine is destroyed.
TEST_F(SessionTest, PendingDownloadsBecomeItemsWithTheirDownloads) {
    {
        auto engine = updates::OpenEngine(settings_);
        ASSERT_NE(engine, nullptr);
        std::vector<UpdateItem> none;
        EXPECT_TRUE(updates::CollectPendingDownloads(*engine, "(none)", none));
        EXPECT_TRUE(none.empty());
        ASSERT_EQ(updates::CheckForUpdates(*engine, ""), 0u);
        PWLDownload* download = nullptr;
        ASSERT_EQ(engine->GetDistributionManager()->CreateDownload("alpha-2.0", &download), 0u);
        ASSERT_EQ(download->StartDownload(nullptr, nullptr, 500, false, nullptr), 0u);
    }
    auto engine = updates::OpenEngine(settings_);
    ASSERT_NE(engine, nullptr);
    std::vector<UpdateItem> items;
    EXPECT_TRUE(updates::CollectPendingDownloads(*engine, "(none)", items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].distributionName, "alpha-2.0");
    EXPECT_EQ(items[0].productName, "Alpha Tool");
    ASSERT_NE(items[0].download, nullptr);
    // 8 is the status the wizard test's exit-after-updates case also expects for a download that
    // finished and was not installed.
    EXPECT_EQ(items[0].download->status, 8u);
    // Its plug-in gone, the item cannot be built but is still collected.
    ::DeleteFileA((folder_ + "\\dimpls\\alpha.ini").c_str());
    engine = updates::OpenEngine(settings_);
    items.clear();
    // With the plug-in gone the call returns false, yet the item is still listed with its download
    // and an empty product name.
    EXPECT_FALSE(updates::CollectPendingDownloads(*engine, "(none)", items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0].download, nullptr);
    EXPECT_TRUE(items[0].productName.empty());
}

// With both folders empty, OpenEngine returns null.
TEST_F(SessionTest, AnEngineWithoutItsFoldersIsNotOpened) {
    settings_.downloadFolder.clear();
    settings_.dataFolder.clear();
    EXPECT_EQ(updates::OpenEngine(settings_), nullptr);
}

// The tray's links, with a stand-in browser registered for .htm files that
// records its command line.
class OnlinePageTest : public SessionTest {
protected:
    // Each test starts without local pages, with a copy of the recording browser, and with .htm
    // associated with it; the previous association is saved so TearDown can restore it.
    void SetUp() override {
        SessionTest::SetUp();
        for (const char* page : {"\\kmfaq.htm", "\\kmaboutbkup.htm", "\\kmfaqDEU.htm"})
            ::DeleteFileA((folder_ + page).c_str());
        browser_ = folder_ + "\\browser.exe";
        ASSERT_TRUE(::CopyFileA(g_browser.c_str(), browser_.c_str(), FALSE));
        saved_ = ReadDefault(".htm");
        Associate("KmTestHtml", "\"" + browser_ + "\" \"%1\"");
    }
    void TearDown() override {
        SetDefault(".htm", saved_);
        ::RegDeleteKeyA(HKEY_CLASSES_ROOT, "KmTestHtml\\shell\\open\\command");
        SessionTest::TearDown();
    }
    static std::string ReadDefault(const std::string& key) {
        char value[256] = {};
        // RegQueryValueA takes the buffer size in bytes through a LONG. A failed read gives "".
        LONG size = sizeof value;
        return ::RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size) == ERROR_SUCCESS ? value : "";
    }
    static void SetDefault(const std::string& key, const std::string& value) {
        ::RegSetValueA(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size()));
    }
    static void Associate(const std::string& type, const std::string& command) {
        SetDefault(".htm", type);
        SetDefault(type + "\\shell\\open\\command", command);
    }
    // What the stand-in browser was started with, or "" when it was not.
    std::string Open(updates::OnlinePage page, const std::string& address, const std::string& language = "") {
        // The browser writes its command line to this file. Deleting it first keeps a previous
        // call's line from being read.
        const std::string record = folder_ + "\\cmdline.txt";
        ::DeleteFileA(record.c_str());
        messages_.clear();
        // Messages arrive through the callback. When any arrives, no browser is expected, and Open
        // returns "" without waiting.
        updates::OpenOnlinePage(page, address, folder_, language, nullptr,
                                [&](unsigned id) { messages_.push_back(id); });
        if (!messages_.empty()) return "";
        std::string line;
        // Waits up to 60 seconds. "(never started)" tells a browser that never ran apart from a
        // run that reported a message.
        if (!kmtest::ReadFileWhenWritten(std::wstring(record.begin(), record.end()), line, 60000))
            return "(never started)";
        return line;
    }

    std::string browser_, saved_;
    std::vector<unsigned> messages_;
};

TEST_F(OnlinePageTest, TheWebPageWhenTheServerAnswersElseTheLocalCopy) {
    const std::string online = g_server + "/good/manifest.txt";
    EXPECT_EQ(Open(updates::OnlinePage::Questions, online), "\"" + browser_ + "\" \"" + online + "\"");
    const std::string offline = "http://127.0.0.1:1/kmfaq.htm";
    EXPECT_EQ(Open(updates::OnlinePage::Questions, offline), "");
    EXPECT_EQ(messages_, std::vector<unsigned>{32839}) << "no local copy either";
    EXPECT_EQ(Open(updates::OnlinePage::AboutBackup, offline), "");
    EXPECT_EQ(messages_, std::vector<unsigned>{32840});
    std::ofstream(folder_ + "\\kmfaq.htm") << "<html></html>";
    EXPECT_EQ(Open(updates::OnlinePage::Questions, offline),
              "\"" + browser_ + "\" \"" + folder_ + "\\kmfaq.htm\"");
    // Pointing .htm at a type with no open command makes even a reachable page report 32900, and
    // no browser starts.
    SetDefault(".htm", "KmTestNothingRegistered");
    EXPECT_EQ(Open(updates::OnlinePage::Questions, online), "");
    EXPECT_EQ(messages_, std::vector<unsigned>{32900}) << "no program opens .htm files";
}

// The language is added to the page name when that file exists: DEU finds kmfaqDEU.htm, while JPN
// (no such file) and "" fall back to kmfaq.htm.
TEST_F(OnlinePageTest, TheLocalCopyInTheUsersLanguageElseTheEnglishOne) {
    const std::string offline = "http://127.0.0.1:1/kmfaq.htm";
    std::ofstream(folder_ + "\\kmfaq.htm") << "<html></html>";
    std::ofstream(folder_ + "\\kmfaqDEU.htm") << "<html></html>";
    const struct {
        const char* language;
        const char* page;
    } cases[] = {{"DEU", "kmfaqDEU.htm"}, {"JPN", "kmfaq.htm"}, {"", "kmfaq.htm"}};
    for (const auto& c : cases)
        EXPECT_EQ(Open(updates::OnlinePage::Questions, offline, c.language),
                  "\"" + browser_ + "\" \"" + folder_ + "\\" + c.page + "\"")
            << c.language;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    BenchRun run;
    if (!StartBenchRun(argc, argv, run)) return 2;
    g_bench = run.bench;
    g_installer = run.installer;
    g_server = run.server;
    // argv[3] is checked only after StartBenchRun has taken its arguments; without it, main
    // returns 2.
    if (argc < 4) return 2;
    g_browser = argv[3];  // a program that records its command line
    return RUN_ALL_TESTS();
}
