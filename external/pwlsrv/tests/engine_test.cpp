// The update engine under Wine against update_bench.py's server: signed
// manifests accepted and refused, verified downloads, installs through the
// stand-in installer, statuses across runs and a damaged database.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kmevents.h"  // made by windmc
#include "tests/support/recording_event_reporter.h"
#include "tests/support/win_test_support.h"
#include "external/pwlsrv/core/database_format.h"
#include "external/pwlsrv/core/decisions.h"
#include "external/pwlsrv/pwlsrv.h"
#include "external/pwlsrv/tests/bench_main.h"
#include "httpclient/ovhttp.h"

namespace {

// Set once in main before any test runs; every fixture folder is made under it, and PlantedPart
// cuts its length plus one separator off folder_ to get the path the bench server understands.
std::string g_bench;      // the bench's work folder
// SetUp writes this path as beta.ini's VersionFile, so beta's inventoried version comes from this
// file's version resource and not from the registry.
std::string g_installer;  // the stand-in installer, for its version resource
// Open appends "/" and a site name to make the servlet URL, and ServerGet appends a path such as
// "/_requests" or "/_link?...".
std::string g_server;     // http://127.0.0.1:port

const char kAlphaUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KmTestAlpha";

// Returns the whole file byte for byte; a missing file yields an empty string, which the tests use
// as "not there", as in the large-package test expecting size 0 for a refused download.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary and truncating, so the exact bytes land on disk with no line-ending translation; the INI
// texts carry their own \r\n.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Any attribute answer counts, so a directory at the path also counts as existing.
bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The bench server's answer to a GET of path.
std::string ServerGet(const std::string& path) {
    // A fresh client per call, so nothing carries over between requests to the bench's control
    // paths and its sites.
    OVHTTP http;
    std::string url = g_server + path;
    // "?" can never match the request logs or link answers the callers look for, so a bad URL
    // shows up as a failed expectation rather than a crash.
    if (http.SetURL(url.c_str()) != 0) return "?";
    std::string text;
    char piece[4096];
    // Pieces are appended until a read fails or returns nothing; an error after some pieces
    // returns the part already received.
    for (int count = 0; http.DoGetIntoBuffer(piece, sizeof piece, &count) == OVHTTP_SUCCESS && count > 0;)
        text.append(piece, count);
    return text;
}

// What the server was asked for so far.
std::string ServerRequests() { return ServerGet("/_requests"); }

// Filled by Callback: kinds keeps every report in arrival order, while the last* fields are
// overwritten each time and so end up holding the final report's values.
struct Report {
    std::vector<unsigned long> kinds;
    unsigned long lastDone = 0, lastSize = 0, lastResult = 0;
    // Any negative value never asks to stop.
    int stopAfter = -1;  // ask to stop after this many progress reports
};

// Returns nonzero to ask the download to stop; the count includes the report just pushed. With
// stopAfter 2 the first two reports return false (sizes 1 and 2 are not above 2) and the third
// returns true.
int Callback(const char*, unsigned long, unsigned long result, unsigned long kind, unsigned long, unsigned long size,
             unsigned long done, unsigned long, void* context) {
    Report& report = *static_cast<Report*>(context);
    report.kinds.push_back(kind);
    report.lastResult = result;
    report.lastDone = done;
    report.lastSize = size;
    return report.stopAfter >= 0 && static_cast<int>(report.kinds.size()) > report.stopAfter;
}

// Gives each test its own folder under the bench, with plug-in INIs, a data folder for the
// database and log, and a download folder, all rebuilt in SetUp.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Naming the folder after the test keeps databases, logs and downloads of different tests
        // apart.
        folder_ = g_bench + "\\run-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RemovePlantedLink();  // Wine would delete its target, not the link
        // Leftovers of an earlier run of the same test would otherwise be read as this run's
        // database or downloads.
        kmtest::RemoveScratchTree(folder_);
        // Run before each test, as the minimum-serial test also does next to deleting the
        // database, so a serial accepted by an earlier test does not carry over.
        ForgetAcceptedManifests();
        // The empty suffix creates the folder itself first; CreateDirectoryA makes no parents, so
        // the order of this list matters.
        for (const char* sub : {"", "\\dimpls", "\\data", "\\downloads"})
            ASSERT_TRUE(::CreateDirectoryA((folder_ + sub).c_str(), nullptr)) << folder_ + sub;
        // Three plug-ins: alpha is found by its uninstall key, beta by a file's version resource,
        // and gamma names a key that SetUp never creates, so only two products are inventoried.
        WriteFile(folder_ + "\\dimpls\\alpha.ini",
                  "[Product]\r\nProduct=alpha\r\nDisplayName=Alpha Tool\r\nUninstallKey=KmTestAlpha\r\n");
        WriteFile(folder_ + "\\dimpls\\beta.ini", "[Product]\r\nProduct=beta\r\nVersionFile=" + g_installer + "\r\n");
        WriteFile(folder_ + "\\dimpls\\gamma.ini", "[Product]\r\nProduct=gamma\r\nUninstallKey=KmTestMissing\r\n");
        // The length 4 below counts "1.5" plus its terminating NUL.
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAlphaUninstall, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                    nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.5"), 4);
        ::RegCloseKey(key);
    }
    // Runs even after a failed assertion, so the next test still finds alpha at 1.5.
    void TearDown() override { ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAlphaUninstall); }

    // A server set up as kmtray sets it up, for one site of the bench.
    std::unique_ptr<PWLServer> Open(const std::string& site) {
        // Paths and the servlet URL are all set before Initialize; the proxy is cleared after it,
        // and the proxy test replaces it after Open returns.
        auto server = std::make_unique<PWLServer>();
        server->SetDebugLevel(3);
        server->GetInventoryManager()->pluginDirectory = (folder_ + "\\dimpls").c_str();
        server->GetDatabase()->SetDBPath((folder_ + "\\data\\pwldb.dat").c_str());
        // Every test that checks a message reads data\pwlsrv.log from here, after resetting its
        // server.
        server->SetLogBase((folder_ + "\\data").c_str());
        server->GetDistributionManager()->SetBaseServletURL((g_server + "/" + site).c_str());
        // The trailing backslash is kept as part of the directory string handed over.
        server->GetDistributionManager()->SetBaseDownloadDirectory((folder_ + "\\downloads\\").c_str());
        // EXPECT rather than ASSERT because this helper returns a value; a failed Initialize is
        // reported and the test goes on.
        EXPECT_EQ(server->Initialize(), 0u);
        server->GetDistributionManager()->SetProxySettings(nullptr);
        return server;
    }

    // Keys in the map's iteration order; the tests compare the result with fixed vectors such as
    // {"alpha-2.0", "beta-3.0"}.
    static std::vector<std::string> Names(const PWLDistributionMap& map) {
        std::vector<std::string> names;
        for (const auto& entry : map) names.push_back(entry.first.c_str());
        return names;
    }

    // Downloads a distribution of the current list and waits for the end.
    static PWLDownload* Download(PWLServer& server, const char* name, Report& report) {
        // The name must be in the current distribution list or, in a pending-install run, among
        // the downloads read from the database; a refused check leaves CreateDownload answering
        // PWL_NOT_FOUND.
        PWLDownload* download = nullptr;
        EXPECT_EQ(server.GetDistributionManager()->CreateDownload(name, &download), 0u);
        if (!download) return nullptr;
        HANDLE done = nullptr;
        // Report is the callback's context, so it must outlive the download; every caller keeps it
        // on its stack until after the wait.
        EXPECT_EQ(download->StartDownload(&Callback, &report, 100, true, &done), 0u);
        EXPECT_NE(done, nullptr);
        if (done) {
            // Waits up to 120 seconds for the completion event; the download is returned whatever
            // happened, and callers judge it by its status and the last report.
            EXPECT_EQ(::WaitForSingleObject(done, 120000), WAIT_OBJECT_0);
            ::CloseHandle(done);
        }
        return download;
    }

    // The returned value is the InstallDownload result; callers read the outcome of the run from
    // status after the wait.
    static unsigned long Install(PWLDownload& download) {
        HANDLE done = nullptr;
        const unsigned long result = download.InstallDownload(true, &done);
        if (done) {
            EXPECT_EQ(::WaitForSingleObject(done, 120000), WAIT_OBJECT_0);
            ::CloseHandle(done);
        }
        return result;
    }

    std::string Downloads(const char* file) const { return folder_ + "\\downloads\\" + file; }

    // The bench's path of the test folder's downloads\alpha-2.0.exe.part.
    std::string PlantedPart() const {
        return folder_.substr(g_bench.size() + 1) + "/downloads/alpha-2.0.exe.part";
    }
    // With no "to=" part the server removes the link at that path; SetUp calls it before deleting
    // the tree.
    void RemovePlantedLink() const { ServerGet("/_link?at=" + PlantedPart()); }

    std::string folder_;
};

// Only the plug-in INIs and the registry and file set up in SetUp decide what is found here.
TEST_F(EngineTest, DiscoversInstalledVersionsFromThePlugIns) {
    auto server = Open("good");
    const PWLInstalledVersionMap& versions = server->GetInventoryManager()->GetInstalledVersionList();
    ASSERT_EQ(versions.size(), 2u) << "gamma is not installed";
    PWLInstalledVersion* alpha = server->GetInventoryManager()->GetInstalledVersion("alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_STREQ(alpha->displayName.c_str(), "Alpha Tool");
    EXPECT_STREQ(alpha->properties["product"].c_str(), "alpha");
    EXPECT_STREQ(alpha->properties["version"].c_str(), "1.5.0.0");
    PWLInstalledVersion* beta = server->GetInventoryManager()->GetInstalledVersion("beta");
    ASSERT_NE(beta, nullptr);
    EXPECT_STREQ(beta->properties["version"].c_str(), "2.5.0.0") << "from the file's version resource";
    // beta.ini gives no DisplayName, so the product name stands in for it.
    EXPECT_STREQ(beta->displayName.c_str(), "beta");
}

TEST_F(EngineTest, AGoodManifestIsAcceptedDownloadedVerifiedAndInstalled) {
    // Created before the server so it records this test's events; the second take expects only
    // beta's event, so take returns just what came since the previous take.
    kmtest::RecordingEventReporter events;
    auto server = Open("good");
    PWLDistributionManager& manager = *server->GetDistributionManager();
    ASSERT_EQ(manager.CheckForDistributions(), 0u);
    ASSERT_EQ(Names(manager.GetDistributionList()), (std::vector<std::string>{"alpha-2.0", "beta-3.0"}));
    PWLDistribution* alpha = manager.GetDistribution("alpha-2.0");
    EXPECT_STREQ(alpha->installedVersionName.c_str(), "alpha");
    // The distribution's description is an INI file with the text under [All] Description.
    char description[2048] = {};
    ::GetPrivateProfileStringA("All", "Description", "", description, sizeof description,
                               alpha->descriptionFile.c_str());
    EXPECT_STREQ(description, "alpha-2.0 brings alpha up to 2.0.");
    const unsigned long size = alpha->GetDownloadSize();
    EXPECT_GT(size, 1000u);

    Report report;
    PWLDownload* download = Download(*server, "alpha-2.0", report);
    ASSERT_NE(download, nullptr);
    // The final status equals the kind of the last progress report, and the first report has kind
    // 1.
    EXPECT_EQ(download->status, 8u);
    ASSERT_FALSE(report.kinds.empty());
    EXPECT_EQ(report.kinds.front(), 1u);
    EXPECT_EQ(report.kinds.back(), 8u);
    // The last report counts every byte of the size the manifest gave.
    EXPECT_EQ(report.lastDone, size);
    EXPECT_EQ(report.lastSize, size);
    EXPECT_TRUE(Exists(Downloads("alpha-2.0.exe")));
    // Once verified, only the final name is left in the download folder.
    EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe.part")));
    EXPECT_EQ(server->GetDistributionManager()->ListAllDownloads().size(), 1u);

    EXPECT_EQ(Install(*download), 0u);
    EXPECT_EQ(download->status, 136u);
    EXPECT_EQ(ReadFile(Downloads("alpha-2.0.exe.ran")), "/exit=0\r\n");
    EXPECT_EQ(events.take(), (std::vector<kmtest::ReportedEvent>{
                                 {EVENTLOG_INFORMATION_TYPE, KM_EVENT_UPDATE_INSTALLED, {L"alpha-2.0", L"2.0"}}}));

    Report betaReport;
    PWLDownload* beta = Download(*server, "beta-3.0", betaReport);
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(Install(*beta), 0u);
    EXPECT_EQ(beta->status, 392u) << "3010 asks for a restart";
    EXPECT_EQ(events.take(), (std::vector<kmtest::ReportedEvent>{
                                 {EVENTLOG_INFORMATION_TYPE, KM_EVENT_UPDATE_INSTALLED, {L"beta-3.0", L"3.0"}}}));
    // Terminate takes the distribution description files out of the download folder.
    EXPECT_EQ(server->Terminate(), 0u);
    EXPECT_FALSE(Exists(alpha ? folder_ + "\\downloads\\pwl-alpha-2.0.ini" : "")) << "descriptions removed";
}

// Under Wine a Unix symbolic link is not stopped by FILE_FLAG_OPEN_REPARSE_POINT:
// only the fresh name keeps a planted link from being written through.
TEST_F(EngineTest, APlantedPartFileOrLinkIsNeitherWrittenThroughNorReused) {
    // First a planted ordinary file, then a link made by the server, both at the .part name and
    // both pointing at the same text.
    for (bool link : {false, true}) {
        ::DeleteFileA(Downloads("alpha-2.0.exe.part").c_str());  // the planted file
        ::DeleteFileA(Downloads("alpha-2.0.exe").c_str());
        // Outside the scratch folder: Wine can neither see nor remove a dangling link.
        const std::string target = g_bench + "\\planted-target.txt";
        WriteFile(target, "planted");
        if (link) {
            // The server makes the link itself, pointing by relative name at the target in the
            // bench folder.
            ServerGet("/_link?at=" + PlantedPart() + "&to=planted-target.txt");
        } else {
            ASSERT_TRUE(::CopyFileA(target.c_str(), Downloads("alpha-2.0.exe.part").c_str(), FALSE));
        }
        // Shows the plant is in place before the engine starts: through the link or as a copy, the
        // .part name reads "planted".
        ASSERT_EQ(ReadFile(Downloads("alpha-2.0.exe.part")), "planted") << link;
        auto server = Open("good");
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
        Report report;
        PWLDownload* download = Download(*server, "alpha-2.0", report);
        ASSERT_NE(download, nullptr);
        // Neither the target nor the .part name was touched, and the finished file has the full
        // manifest size.
        EXPECT_EQ(download->status, 8u) << "downloaded under another name";
        EXPECT_EQ(ReadFile(target), "planted") << link;
        EXPECT_EQ(ReadFile(Downloads("alpha-2.0.exe.part")), "planted") << link;
        EXPECT_EQ(ReadFile(Downloads("alpha-2.0.exe")).size(), download->distribution->GetDownloadSize());
    }
    // Leaves no link behind for the bench once the loop is done.
    RemovePlantedLink();
}

TEST_F(EngineTest, OneProductsCheckOffersOnlyItsDistributions) {
    auto server = Open("good");
    PWLInstalledVersion* beta = server->GetInventoryManager()->GetInstalledVersion("beta");
    ASSERT_NE(beta, nullptr);
    // Checking for beta alone drops alpha-2.0 from the list even though the site offers it.
    ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(*beta), 0u);
    EXPECT_EQ(Names(server->GetDistributionManager()->GetDistributionList()), (std::vector<std::string>{"beta-3.0"}));
}

TEST_F(EngineTest, BadUnsignedAndReplayedManifestsAreRefusedAndNothingIsDownloaded) {
    {
        // Its own scope, so this server is gone before the refused sites are opened with the
        // serial it accepted.
        auto server = Open("good");
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);  // serial 5 seen
    }
    struct Case {
        const char* site;
        unsigned long result;
    } cases[] = {{"badsig", PWL_BAD_SIGNATURE}, {"unsigned", PWL_BAD_SIGNATURE}, {"old", PWL_MANIFEST_REPLAYED},
                 {"missing", PWL_SERVER_ANSWER}};
    for (const Case& c : cases) {
        auto server = Open(c.site);
        EXPECT_EQ(server->GetDistributionManager()->CheckForDistributions(), c.result) << c.site;
        EXPECT_TRUE(server->GetDistributionManager()->GetDistributionList().empty()) << c.site;
        PWLDownload* download = nullptr;
        // After a refusal the distribution is unknown, so no download can even be created.
        EXPECT_EQ(server->GetDistributionManager()->CreateDownload("alpha-2.0", &download), PWL_NOT_FOUND);
    }
    // The request log must show each refused manifest fetched and nothing under that site's alpha
    // path, that is no package fetched.
    const std::string requests = ServerRequests();
    for (const char* site : {"badsig", "unsigned", "old"}) {
        EXPECT_NE(requests.find(std::string("/") + site + "/manifest.txt"), std::string::npos) << requests;
        EXPECT_EQ(requests.find(std::string("/") + site + "/alpha"), std::string::npos) << requests;
    }
    // A refused replay does not lower the mark: the good one is still accepted.
    EXPECT_EQ(Open("good")->GetDistributionManager()->CheckForDistributions(), 0u);
}

// One serial, one publication: other signed bytes under the serial already
// accepted are refused, across runs, while the same bytes are still accepted.
TEST_F(EngineTest, AManifestWithTheAcceptedSerialButOtherContentIsRefused) {
    // The temporary server is destroyed at the end of this statement, before the reissued site is
    // opened.
    ASSERT_EQ(Open("good")->GetDistributionManager()->CheckForDistributions(), 0u);  // serial 5
    auto server = Open("reissued");
    EXPECT_EQ(server->GetDistributionManager()->CheckForDistributions(), PWL_MANIFEST_REPLAYED);
    EXPECT_TRUE(server->GetDistributionManager()->GetDistributionList().empty());
    // Reset before reading the log, so the refusal's line is looked for only after the server is
    // gone.
    server.reset();
    EXPECT_NE(ReadFile(folder_ + "\\data\\pwlsrv.log").find("refused: serial 5 was accepted before with other content"),
              std::string::npos);
    // The refusal left the accepted serial and its content as they were.
    EXPECT_EQ(Open("good")->GetDistributionManager()->CheckForDistributions(), 0u);
}

// What a lost database, a stopped clock or another feed must not open; each
// refusal says why in the log. The last accepted serial and its digest
// outlive the database in the registry, per user and per machine.
TEST_F(EngineTest, RollbackFreezeAndOtherFeedsAreRefusedAndSayWhy) {
    // Each case deletes the log, so a message found belongs to that case alone.
    const std::string db = folder_ + "\\data\\pwldb.dat", log = folder_ + "\\data\\pwlsrv.log";
    ASSERT_EQ(Open("good")->GetDistributionManager()->CheckForDistributions(), 0u);  // serial 5
    // What each case deletes before opening: nothing, the database, or the database and the
    // per-user registry mark.
    enum Lost { Nothing, Database, DatabaseAndUserKey };
    struct Case {
        const char* site;
        Lost lost;
        unsigned long result;
        const char* logged;
    } cases[] = {
        {"old", Database, PWL_MANIFEST_REPLAYED, "refused: serial 3 is older than 5"},
        {"old", DatabaseAndUserKey, PWL_MANIFEST_REPLAYED, "refused: serial 3 is older than 5"},
        {"reissued", Database, PWL_MANIFEST_REPLAYED, "refused: serial 5 was accepted before with other content"},
        {"expired", Nothing, PWL_MANIFEST_EXPIRED, "refused: serial 6 expired on 2020-01-01T00:00:00Z"},
        {"otherfeed", Nothing, PWL_MANIFEST_OTHER_FEED,
         "refused: it was published for the feed \"keepmark-beta\", not \"keepmark\""},
    };
    for (const Case& c : cases) {
        // With the database gone, the serial and digest kept in the registry still refuse "old"
        // and "reissued".
        if (c.lost != Nothing) ::DeleteFileA(db.c_str());
        // Removing the per-user key too leaves only the per-machine mark, which must still refuse
        // serial 3.
        if (c.lost == DatabaseAndUserKey) ::RegDeleteKeyA(HKEY_CURRENT_USER, pwl::AcceptedMarkKey("keepmark").c_str());
        ::DeleteFileA(log.c_str());
        auto server = Open(c.site);
        EXPECT_EQ(server->GetDistributionManager()->CheckForDistributions(), c.result) << c.site;
        EXPECT_TRUE(server->GetDistributionManager()->GetDistributionList().empty()) << c.site;
        // Reset before reading the log, as in the other refusal tests.
        server.reset();
        EXPECT_NE(ReadFile(log).find(c.logged), std::string::npos) << c.site << ": " << ReadFile(log);
    }
    auto expired = Open("expired");
    ASSERT_EQ(expired->GetDistributionManager()->CheckForDistributions(), PWL_MANIFEST_EXPIRED);
    // The refused manifest's expiry comes back as a number of seconds matching the logged time.
    EXPECT_EQ(expired->GetDistributionManager()->GetRefusedManifestExpiry(), 1577836800) << "2020-01-01T00:00:00Z";
    expired.reset();
    // No refusal lowered the mark or took the place of the accepted manifest.
    EXPECT_EQ(Open("good")->GetDistributionManager()->CheckForDistributions(), 0u);
}

// A database that cannot be saved is logged, and the serial is kept all the same.
TEST_F(EngineTest, AnAcceptedSerialOutlivesADatabaseThatCannotBeWritten) {
    // A directory where the database file should be makes saving it fail.
    const std::string db = folder_ + "\\data\\pwldb.dat";
    ASSERT_TRUE(::CreateDirectoryA(db.c_str(), nullptr));
    ASSERT_EQ(Open("good")->GetDistributionManager()->CheckForDistributions(), 0u);
    // The failure is logged with the database's full path, and the check still succeeds.
    EXPECT_NE(ReadFile(folder_ + "\\data\\pwlsrv.log").find("database " + db + " could not be written"),
              std::string::npos);
    // Removing the directory lets the next run start without a database; "old" is still refused
    // because the accepted serial was kept outside it.
    ASSERT_TRUE(::RemoveDirectoryA(db.c_str()));
    EXPECT_EQ(Open("old")->GetDistributionManager()->CheckForDistributions(), PWL_MANIFEST_REPLAYED);
}

// A pending download trusts only what its signed manifest said: a record
// that someone with the user's rights rewrote (checksum and all) is dropped,
// the log says why, and nothing of it is installed.
TEST_F(EngineTest, AnEditedPendingRecordIsDroppedAndSaysWhy) {
    // db is the database rewritten in each case; log is deleted before each case.
    const std::string db = folder_ + "\\data\\pwldb.dat", log = folder_ + "\\data\\pwlsrv.log";
    {
        auto server = Open("good");
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
        Report report;
        // Its own scope, so the record is saved and the server gone before the database is read.
        ASSERT_EQ(Download(*server, "alpha-2.0", report)->status, 8u);
    }
    // Every case starts from this copy, so edits never pile up from one case to the next.
    const std::string pristine = ReadFile(db);
    WIN32_FIND_DATAA found;
    const HANDLE find = ::FindFirstFileA((folder_ + "\\data\\manifest-*.txt").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << "the signed manifest is kept beside the database";
    ::FindClose(find);
    // The manifest's name and bytes are kept to put it back before each case, since dropping a
    // record also removes its manifest.
    const std::string manifestPath = folder_ + "\\data\\" + found.cFileName, manifest = ReadFile(manifestPath);
    // A genuine copy of the installer, but outside the download folder, for the "path elsewhere"
    // case.
    const std::string elsewhere = folder_ + "\\elsewhere.exe";
    ASSERT_TRUE(::CopyFileA(Downloads("alpha-2.0.exe").c_str(), elsewhere.c_str(), FALSE));
    struct Case {
        const char* what;
        std::function<void(pwl::DownloadRecord&)> edit;
        // nullptr means the record must be kept; any other text is the reason the log must give
        // for dropping it.
        const char* logged;  // none: kept
    } cases[] = {
        {"as downloaded", [](pwl::DownloadRecord&) {}, nullptr},
        {"path elsewhere", [&](pwl::DownloadRecord& r) { r.path = elsewhere; },
         "its file is not the installer in the download folder"},
        {"arguments", [](pwl::DownloadRecord& r) { r.distribution.arguments = "/exit=7"; },
         "it does not match its signed manifest"},
        {"another manifest", [](pwl::DownloadRecord& r) { r.manifestDigest[0] ^= 1; },
         "its signed manifest is missing or does not verify"},
        {"no manifest", [](pwl::DownloadRecord& r) { r.haveManifest = false; },
         "it does not name the signed manifest it came from"},
    };
    // Each case parses the pristine text, edits the one record, serializes it and opens a server
    // on the result.
    for (const Case& c : cases) {
        pwl::DatabaseContent content;
        ASSERT_TRUE(pwl::ParseDatabase(pristine, content));
        ASSERT_EQ(content.downloads.size(), 1u);
        c.edit(content.downloads[0]);
        std::string text;
        ASSERT_TRUE(pwl::SerializeDatabase(content, text));
        WriteFile(db, text);
        WriteFile(manifestPath, manifest);  // a dropped record's manifest goes with it
        ::DeleteFileA(log.c_str());
        auto server = Open("good");
        const PWLDownloadMap& downloads = server->GetDistributionManager()->ListAllDownloads();
        // One record when kept, none when dropped.
        EXPECT_EQ(downloads.count("alpha-2.0"), c.logged ? 0u : 1u) << c.what;
        server.reset();
        if (c.logged) {
            EXPECT_NE(ReadFile(log).find(std::string("download alpha-2.0 dropped from the database: ") + c.logged),
                      std::string::npos)
                << c.what << ": " << ReadFile(log);
        }
    }
    // No case installs, and neither the download nor the copy elsewhere leaves a .ran file.
    EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe.ran")));
    EXPECT_FALSE(Exists(folder_ + "\\elsewhere.exe.ran"));
}

// A download waiting to be installed is dropped once its version, or a later
// one, is installed: at the start of a run and again just before installing.
TEST_F(EngineTest, APendingDownloadNoLongerOfferedIsDroppedAndNotInstalled) {
    const std::string log = folder_ + "\\data\\pwlsrv.log";
    // The length includes the terminating NUL, as SetUp's fixed 4 does for "1.5".
    auto installed = [](const char* version) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAlphaUninstall, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                    nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                         static_cast<DWORD>(std::strlen(version) + 1));
        ::RegCloseKey(key);
    };
    // Without beforeInstall the drop happens when the next run starts; with it, InstallDownload
    // must also refuse first, before the reopen.
    for (bool beforeInstall : {false, true}) {
        // Puts alpha back at 1.5 so the good site offers alpha-2.0 again in the second round.
        installed("1.5");
        auto server = Open("good");
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
        Report report;
        PWLDownload* download = Download(*server, "alpha-2.0", report);
        ASSERT_EQ(download->status, 8u);
        // Raising alpha to the distribution's own version after the download makes it no longer
        // offered.
        installed("2.0");
        if (beforeInstall) {
            EXPECT_EQ(download->InstallDownload(true, nullptr), PWL_NOT_OFFERED);
            // A refused install leaves status 0.
            EXPECT_EQ(download->status, 0u);
        }
        server.reset();
        // Reopening reads the pending download from the database and must drop it.
        server = Open("good");  // the pending-install run
        EXPECT_EQ(server->GetDistributionManager()->ListAllDownloads().count("alpha-2.0"), 0u) << beforeInstall;
        server.reset();
        EXPECT_NE(ReadFile(log).find("download alpha-2.0 dropped: it is no longer offered for alpha 2.0.0.0"),
                  std::string::npos)
            << ReadFile(log);
        // Dropping the record also deletes its file, and it never ran.
        EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe")));
        EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe.ran")));
    }
}

TEST_F(EngineTest, ATamperedPackageIsRefusedDeletedAndNeverRun) {
    auto server = Open("tampered");
    ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
    Report report;
    PWLDownload* download = Download(*server, "alpha-2.0", report);
    ASSERT_NE(download, nullptr);
    // The failed verification shows in the status, and the last report has the same kind.
    EXPECT_EQ(download->status, 2u);
    ASSERT_FALSE(report.kinds.empty());
    EXPECT_EQ(report.kinds.back(), 2u);
    EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe")));
    EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe.part")));
    // A download in this state cannot be installed at all.
    EXPECT_EQ(download->InstallDownload(true, nullptr), PWL_BAD_STATE);
    EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe.ran")));
}

TEST_F(EngineTest, StatusesAreKeptAcrossRunsAndAFileChangedMeanwhileIsNotRun) {
    {
        auto server = Open("good");
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
        Report alpha, beta;
        ASSERT_NE(Download(*server, "alpha-2.0", alpha), nullptr);
        PWLDownload* declined = Download(*server, "beta-3.0", beta);
        ASSERT_NE(declined, nullptr);
        // Sets the status that the last block calls declined, so the next run must read it back
        // unchanged.
        EXPECT_EQ(declined->SetDownloadStatus(72), 0u);
    }
    {
        // A pending-install run: no check, the downloads from the database.
        auto server = Open("good");
        // at throws if a record is missing, which fails the test.
        const PWLDownloadMap& downloads = server->GetDistributionManager()->ListAllDownloads();
        ASSERT_EQ(downloads.size(), 2u);
        PWLDownload* alpha = downloads.at("alpha-2.0");
        EXPECT_EQ(alpha->status, 8u);
        EXPECT_EQ(downloads.at("beta-3.0")->status, 72u);
        EXPECT_STREQ(alpha->distribution->installedVersionName.c_str(), "alpha");
        // The record still links to the installed product it updates.
        EXPECT_NE(server->GetInventoryManager()->GetInstalledVersion(alpha->distribution->installedVersionName),
                  nullptr);
        char description[256] = {};
        ::GetPrivateProfileStringA("All", "Description", "", description, sizeof description,
                                   alpha->distribution->descriptionFile.c_str());
        EXPECT_STREQ(description, "alpha-2.0 brings alpha up to 2.0.");
        // Installs in a run that never checked the server, from the database alone.
        EXPECT_EQ(Install(*alpha), 0u);
        EXPECT_EQ(alpha->status, 136u);
    }
    {
        auto server = Open("good");
        EXPECT_EQ(server->GetDistributionManager()->ListAllDownloads().at("alpha-2.0")->status, 136u);
        // The declined one is offered again and, still complete, is not fetched again.
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
        // Only requests after this length are looked at, which works because the server's request
        // log only grows between calls.
        const std::size_t asked = ServerRequests().size();
        Report again;
        PWLDownload* beta = Download(*server, "beta-3.0", again);
        ASSERT_NE(beta, nullptr);
        EXPECT_EQ(beta->status, 8u);
        // The file kept from the first run is used again rather than fetched.
        EXPECT_EQ(ServerRequests().substr(asked).find("beta-3.0.exe"), std::string::npos) << "not fetched again";
        // Changed on disk after it was verified: refused at install, deleted, not run.
        std::string bytes = ReadFile(Downloads("beta-3.0.exe"));
        // Flips one bit of the middle byte while keeping the size: a 1,000,000-byte file gets byte
        // 500,000 changed.
        bytes[bytes.size() / 2] ^= 1;
        WriteFile(Downloads("beta-3.0.exe"), bytes);
        // Created just before the install, so it holds only the refusal event.
        kmtest::RecordingEventReporter events;
        // Verification runs again at install time; the warning event carries the result's text.
        EXPECT_EQ(beta->InstallDownload(true, nullptr), PWL_VERIFY_FAILED);
        EXPECT_EQ(beta->status, 2u);
        EXPECT_EQ(events.take(), (std::vector<kmtest::ReportedEvent>{
                                     {EVENTLOG_WARNING_TYPE, KM_EVENT_UPDATE_REFUSED,
                                      {L"beta-3.0", L"3.0", win::ToWide(PWLResultText(PWL_VERIFY_FAILED))}}}));
        // The changed file is deleted and the installer never ran.
        EXPECT_FALSE(Exists(Downloads("beta-3.0.exe")));
        EXPECT_FALSE(Exists(Downloads("beta-3.0.exe.ran")));
    }
}

TEST_F(EngineTest, ADamagedDatabaseIsSetAsideAndRebuilt) {
    const std::string db = folder_ + "\\data\\pwldb.dat";
    {
        auto server = Open("good");
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
        Report report;
        ASSERT_NE(Download(*server, "alpha-2.0", report), nullptr);
    }
    std::string good = ReadFile(db);
    // The third damaged form needs this text to replace.
    ASSERT_NE(good.find("status 8"), std::string::npos);
    // The elements of a braced list are evaluated left to right, so the half copy is taken before
    // replace changes good; the explicit length keeps the leading NUL and the bytes after it.
    const std::string damaged[] = {good.substr(0, good.size() / 2), std::string("\0\xff garbage", 10),
                                   good.replace(good.find("status 8"), 8, "status 9")};
    for (const std::string& text : damaged) {
        WriteFile(db, text);
        auto server = Open("good");
        // A database that cannot be read gives no downloads and is moved aside to ".bad".
        EXPECT_TRUE(server->GetDistributionManager()->ListAllDownloads().empty());
        EXPECT_TRUE(Exists(db + ".bad"));
        // The new database works: a check is accepted and stored.
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
        server.reset();
        // The rebuilt database stores the serial the check just accepted.
        EXPECT_NE(ReadFile(db).find("serial 5"), std::string::npos);
    }
}

// Many times the pieces hashed while the next ones arrive: every byte is
// hashed once and in order, and a connection that ends early, with pieces
// still queued, is refused and leaves nothing behind.
TEST_F(EngineTest, ALargePackageIsVerifiedWholeAndOneCutShortIsRefused) {
    struct Case {
        const char* site;
        unsigned long status, result;
    } cases[] = {{"large", 8, PWL_OK}, {"short/large", 2, PWL_VERIFY_FAILED}};
    for (const Case& c : cases) {
        ::DeleteFileA((folder_ + "\\data\\pwldb.dat").c_str());  // else the file already in place is kept
        ::DeleteFileA(Downloads("alpha-2.0.exe").c_str());
        auto server = Open(c.site);
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u) << c.site;
        // More than 3 MiB, so the package arrives in many pieces.
        const unsigned long size = server->GetDistributionManager()->GetDistribution("alpha-2.0")->GetDownloadSize();
        ASSERT_GT(size, 3u * 1024 * 1024);
        Report report;
        PWLDownload* download = Download(*server, "alpha-2.0", report);
        ASSERT_NE(download, nullptr);
        EXPECT_EQ(download->status, c.status) << c.site;
        EXPECT_EQ(report.lastResult, c.result) << c.site;
        // A missing file reads as empty, so a refused download expects size 0 and a good one the
        // full size.
        EXPECT_EQ(ReadFile(Downloads("alpha-2.0.exe")).size(), c.result ? 0u : size) << c.site;
        EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe.part"))) << c.site;
    }
}

TEST_F(EngineTest, TheManifestAndPackagesComeThroughTheProxy) {
    OVHTTPProxySettings proxy;
    proxy.proxyAddress = "127.0.0.1";
    // main has already made sure this variable is set.
    proxy.proxyPort = std::atoi(std::getenv("KM_PWL_PROXY_PORT"));
    proxy.useLogin = true;
    proxy.userName = std::getenv("KM_PWL_PROXY_USER");
    // First a wrong password, so the check must fail and leave no distributions.
    proxy.password = "wrong";
    {
        auto server = Open("good");
        // Set after Open, because Open clears the proxy after Initialize.
        server->GetDistributionManager()->SetProxySettings(&proxy);
        EXPECT_NE(server->GetDistributionManager()->CheckForDistributions(), 0u) << "refused by the proxy";
        EXPECT_TRUE(server->GetDistributionManager()->GetDistributionList().empty());
    }
    // With the right password both the manifest and the package pass through the proxy.
    proxy.password = std::getenv("KM_PWL_PROXY_PASSWORD");
    auto server = Open("good");
    server->GetDistributionManager()->SetProxySettings(&proxy);
    ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
    Report report;
    PWLDownload* download = Download(*server, "alpha-2.0", report);
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->status, 8u);
}

// The real Windows Installer of the prefix, through msiexec with a log.
TEST_F(EngineTest, AnMsiPackageInstallsThroughMsiexecWithALog) {
    // Used only at the end, to remove the installed product with msiexec /x.
    const char kProductCode[] = "{6B1E34C2-8D3F-4E0A-9C51-2F7A4D1B9E01}";
    const char kGammaUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KmTestGamma";
    HKEY key = nullptr;
    // Gamma at 1.0 under a key that exists, unlike SetUp's KmTestMissing, so gamma is inventoried
    // and gamma-1.1 is offered.
    ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kGammaUninstall, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.0"), 4);
    ::RegCloseKey(key);
    // Replaces SetUp's gamma.ini so it names the key just made.
    WriteFile(folder_ + "\\dimpls\\gamma.ini", "[Product]\r\nProduct=gamma\r\nUninstallKey=KmTestGamma\r\n");
    char programFiles[MAX_PATH] = {};
    ::ExpandEnvironmentStringsA("%ProgramFiles%\\KmTestGamma\\gamma-readme.txt", programFiles, MAX_PATH);
    {
        auto server = Open("msi");
        ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
        ASSERT_EQ(Names(server->GetDistributionManager()->GetDistributionList()),
                  (std::vector<std::string>{"gamma-1.1"}));
        Report report;
        PWLDownload* download = Download(*server, "gamma-1.1", report);
        ASSERT_NE(download, nullptr);
        ASSERT_EQ(download->status, 8u);
        EXPECT_EQ(Install(*download), 0u);
        EXPECT_EQ(download->status, 136u);
    }
    EXPECT_TRUE(Exists(programFiles)) << programFiles;
    // msiexec writes its log to the data folder under the distribution's name.
    EXPECT_FALSE(ReadFile(folder_ + "\\data\\gamma-1.1.log").empty());
    // The system's msiexec by its full path, never one found on the search path.
    char system[MAX_PATH] = {};
    ASSERT_NE(::GetSystemDirectoryA(system, MAX_PATH), 0u);
    // The logged command line begins with msiexec quoted under the system directory, then "/i" and
    // the quoted package.
    const std::string started = "gamma-1.1: started \"" + std::string(system) + "\\msiexec.exe\" /i \"";
    EXPECT_NE(ReadFile(folder_ + "\\data\\pwlsrv.log").find(started), std::string::npos) << started;
    // Leave the prefix as it was.
    SHELLEXECUTEINFOA remove = {};
    remove.cbSize = sizeof remove;
    // Without this flag no process handle would be returned to wait on.
    remove.fMask = SEE_MASK_NOCLOSEPROCESS;
    remove.lpFile = "msiexec.exe";
    const std::string parameters = std::string("/x ") + kProductCode + " /qn";
    remove.lpParameters = parameters.c_str();
    // Waits up to 120 seconds for the silent removal before the uninstall key is deleted.
    if (::ShellExecuteExA(&remove) && remove.hProcess) {
        ::WaitForSingleObject(remove.hProcess, 120000);
        ::CloseHandle(remove.hProcess);
    }
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kGammaUninstall);
}

#ifdef KM_TEST_MIN_SERIAL
// Only in pwlsrv_min_serial_test, whose engine was built with the good site's
// serial as its minimum: with no database and nothing in the registry (a new
// profile, or both deleted), an older manifest is still refused, and the one
// published at the minimum is accepted.
TEST_F(EngineTest, TheCompiledMinimumSerialHoldsWithNothingRemembered) {
    // Stops the build if the compiled minimum is not the good site's serial 5.
    static_assert(KM_TEST_MIN_SERIAL == 5, "the good site's serial");
    const std::string log = folder_ + "\\data\\pwlsrv.log";
    struct Case {
        const char* site;
        unsigned long result;
    } cases[] = {{"old", PWL_MANIFEST_REPLAYED}, {"good", PWL_OK}};
    // Each case deletes the database and forgets the accepted manifests, so only the compiled
    // minimum can refuse.
    for (const Case& c : cases) {
        ::DeleteFileA((folder_ + "\\data\\pwldb.dat").c_str());
        ForgetAcceptedManifests();
        auto server = Open(c.site);
        EXPECT_EQ(server->GetDistributionManager()->CheckForDistributions(), c.result) << c.site;
    }
    // The good case does not delete the log, so the "old" case's refusal is still there.
    EXPECT_NE(ReadFile(log).find("refused: serial 3 is older than 5"), std::string::npos) << ReadFile(log);
}
#endif

TEST_F(EngineTest, AStoppedDownloadLeavesNothingAndCanStartAgain) {
    // The "slow/" site lets the stop arrive before the download completes.
    auto server = Open("slow/good");
    ASSERT_EQ(server->GetDistributionManager()->CheckForDistributions(), 0u);
    Report report;
    // The third progress report asks to stop.
    report.stopAfter = 2;
    PWLDownload* download = Download(*server, "alpha-2.0", report);
    ASSERT_NE(download, nullptr);
    // The stopped status matches the last report's kind, and fewer bytes than the size had
    // arrived.
    EXPECT_EQ(download->status, 4u);
    EXPECT_EQ(report.kinds.back(), 4u);
    EXPECT_LT(report.lastDone, report.lastSize);
    // Stopping removes both the partial file and any final file.
    EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe")));
    EXPECT_FALSE(Exists(Downloads("alpha-2.0.exe.part")));
    server.reset();
    auto again = Open("slow/good");
    // The next run reads the stopped status back from the database.
    EXPECT_EQ(again->GetDistributionManager()->ListAllDownloads().at("alpha-2.0")->status, 4u);
}

}  // namespace

// InitGoogleTest runs first and takes its own flags out of argv before StartBenchRun sees the
// rest.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    BenchRun run;
    if (!StartBenchRun(argc, argv, run)) return 2;
    // The proxy test reads this variable with atoi, so a bench with no proxy ends with 2 before
    // any test runs.
    if (!std::getenv("KM_PWL_PROXY_PORT")) {
        std::fprintf(stderr, "no proxy in the bench\n");
        return 2;
    }
    // The globals are set before RUN_ALL_TESTS because SetUp and Open use them.
    g_bench = run.bench;
    g_installer = run.installer;
    g_server = run.server;
    return RUN_ALL_TESTS();
}
