// The engine side of update runs under Wine against update_bench.py's server:
// the run's folders, a check for one product key, and the pending downloads a
// start-up run installs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "external/pwlsrv/tests/bench_main.h"
#include "updates/update_session.h"

namespace {

std::string g_bench, g_installer, g_server;

const char kAlphaUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KmTestAlpha";

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A kmtray folder of its own for each test, with its plug-ins.
        folder_ = g_bench + "\\session-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const char* sub : {"", "\\dimpls", "\\data", "\\downloads"}) ::CreateDirectoryA((folder_ + sub).c_str(), nullptr);
        ::DeleteFileA((folder_ + "\\data\\pwldb.dat").c_str());
        ::DeleteFileA((folder_ + "\\downloads\\alpha-2.0.exe").c_str());
        std::ofstream(folder_ + "\\dimpls\\alpha.ini")
            << "[Product]\r\nProduct=alpha\r\nDisplayName=Alpha Tool\r\nUninstallKey=KmTestAlpha\r\n";
        std::ofstream(folder_ + "\\dimpls\\beta.ini") << "[Product]\r\nProduct=beta\r\nVersionFile=" << g_installer
                                                       << "\r\n";
        HKEY key = nullptr;
        ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAlphaUninstall, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        ::RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.5"), 4);
        ::RegCloseKey(key);
        settings_.kmtrayFolder = folder_;
        settings_.serverUrl = g_server + "/good";
        settings_.dataFolder = folder_ + "\\data";
        settings_.downloadFolder = folder_ + "\\downloads\\";
    }
    void TearDown() override { ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAlphaUninstall); }

    std::string folder_;
    updates::SessionSettings settings_;
};

TEST_F(SessionTest, TheRunsFoldersExistAndTheDownloadFolderEndsInABackslash) {
    std::string data, download;
    updates::FindRunFolders("C:\\KM", data, download);
    EXPECT_NE(data.find("\\Orvane\\Patchwell"), std::string::npos) << data;
    EXPECT_NE(::GetFileAttributesA(data.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_FALSE(download.empty());
    EXPECT_EQ(download.back(), '\\');
}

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

    EXPECT_EQ(updates::CheckForUpdates(*engine, "letterpath"), PWL_NOT_FOUND) << "no installed version carries it";
    EXPECT_EQ(updates::CheckForUpdates(*engine, ""), 0u);
    EXPECT_EQ(engine->GetDistributionManager()->GetDistributionList().size(), 2u);
}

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
    EXPECT_EQ(items[0].download->status, 8u);
    // Its plug-in gone, the item cannot be built but is still collected.
    ::DeleteFileA((folder_ + "\\dimpls\\alpha.ini").c_str());
    engine = updates::OpenEngine(settings_);
    items.clear();
    EXPECT_FALSE(updates::CollectPendingDownloads(*engine, "(none)", items));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0].download, nullptr);
    EXPECT_TRUE(items[0].productName.empty());
}

TEST_F(SessionTest, AnEngineWithoutItsFoldersIsNotOpened) {
    settings_.downloadFolder.clear();
    settings_.dataFolder.clear();
    EXPECT_EQ(updates::OpenEngine(settings_), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    BenchRun run;
    if (!StartBenchRun(argc, argv, run)) return 2;
    g_bench = run.bench;
    g_installer = run.installer;
    g_server = run.server;
    return RUN_ALL_TESTS();
}
