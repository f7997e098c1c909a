// The walk over a directory listing: a fake listing for what Wine cannot
// show (clear archive bits, huge files, cycles, failures), and the real one
// over awkward names and paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "raredaro/volume_census.h"

namespace raredaro {
namespace {

struct FakeEntry {
    std::wstring name;
    std::uint32_t attributes;
    std::uint64_t size;
};

class FakeLister : public DirectoryLister {
public:
    std::map<std::wstring, std::vector<FakeEntry>> dirs;
    std::map<std::wstring, HRESULT> failures;
    std::map<std::wstring, std::uint64_t> ids;
    int listings = 0;

    void file(const std::wstring& dir, const std::wstring& name, std::uint64_t size, bool archive = true) {
        dirs[dir].push_back({name, static_cast<std::uint32_t>(archive ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_NORMAL), size});
    }
    void subdir(const std::wstring& dir, const std::wstring& name, std::uint32_t extra = 0) {
        dirs[dir].push_back({name, FILE_ATTRIBUTE_DIRECTORY | extra, 0});
        dirs[dir + L"\\" + name];
    }

    HRESULT list(const std::wstring& dir, const std::function<bool(const DirectoryEntry&)>& visit) override {
        ++listings;
        auto f = failures.find(dir);
        if (f != failures.end()) return f->second;
        auto d = dirs.find(dir);
        if (d == dirs.end()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
        std::vector<FakeEntry> entries = {{L".", FILE_ATTRIBUTE_DIRECTORY, 0}, {L"..", FILE_ATTRIBUTE_DIRECTORY, 0}};
        if (dir.size() == 2) entries.clear();  // a volume root has no dot entries
        entries.insert(entries.end(), d->second.begin(), d->second.end());
        if (entries.empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        for (const auto& e : entries)
            if (!visit(DirectoryEntry{e.name.c_str(), e.attributes, e.size})) break;
        return S_OK;
    }
    bool identity(const std::wstring& dir, DirectoryIdentity* out) override {
        auto i = ids.find(dir);
        if (i == ids.end()) return false;
        out->fileIndex = i->second;
        return true;
    }
};

class RecordingHost : public CensusHost {
public:
    std::vector<int> progress;
    int cancelAfterProgress = -1;
    bool cancel = false;
    HRESULT progressResult = S_OK;

    bool cancelled() override { return cancel; }
    HRESULT reportProgress(std::int16_t p) override {
        progress.push_back(p);
        if (static_cast<int>(progress.size()) == cancelAfterProgress) cancel = true;
        return progressResult;
    }
    bool exclusionsActive() override { return false; }
    bool directoryExcluded(const std::string&) override { return false; }
    bool fileExcluded(const std::string&, const std::string&) override { return false; }
};

struct Result {
    HRESULT hr;
    VolumeCounts counts;
};

Result Walk(FakeLister& lister, RecordingHost& host, std::uint64_t used = 1000000, std::uint32_t cluster = 4096) {
    CensusState census;
    census.reset(used, cluster);
    VolumeCounts counts;
    const HRESULT hr = WalkVolume(L"D:", lister, host, census, &counts);
    return {hr, counts};
}

TEST(Census, CountsFilesAndRoundsToClusters) {
    FakeLister lister;
    RecordingHost host;
    lister.file(L"D:", L"one.txt", 1);                        // 4096
    lister.file(L"D:", L"empty.txt", 0);                      // 0
    lister.file(L"D:", L"backed-up.doc", 5000, false);        // 8192, protected
    lister.subdir(L"D:", L"big");
    lister.file(L"D:\\big", L"video.bin", (5ull << 32) + 1);  // past 4 GB
    const Result r = Walk(lister, host);
    EXPECT_EQ(S_OK, r.hr);
    EXPECT_EQ(4u, r.counts.files);
    EXPECT_EQ(1u, r.counts.filesProtected);
    EXPECT_EQ(8192u, r.counts.bytesProtected);
}

TEST(Census, ProgressIsReportedInSteps) {
    FakeLister lister;
    RecordingHost host;
    // 1 MB used: a step is 2097 bytes, each 4096-byte file moves it once
    for (int i = 0; i < 3; ++i) lister.file(L"D:", L"f" + std::to_wstring(i), 4000);
    EXPECT_EQ(S_OK, Walk(lister, host, 1 << 20).hr);
    EXPECT_EQ((std::vector<int>{2, 4, 6}), host.progress);
}

TEST(Census, SkipsDeniedAndVanishedFoldersButFailsOnOthers) {
    FakeLister lister;
    RecordingHost host;
    lister.subdir(L"D:", L"denied");
    lister.subdir(L"D:", L"gone");
    lister.subdir(L"D:", L"ok");
    lister.file(L"D:\\ok", L"a", 1);
    lister.failures[L"D:\\denied"] = E_ACCESSDENIED;
    lister.failures[L"D:\\gone"] = HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    Result r = Walk(lister, host);
    EXPECT_EQ(S_OK, r.hr);
    EXPECT_EQ(1u, r.counts.files);

    lister.failures[L"D:\\gone"] = HRESULT_FROM_WIN32(ERROR_NOT_READY);
    r = Walk(lister, host);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_READY), r.hr);
}

// A volume root yields no entry at all when the volume is empty (no dot
// entries there): a complete census of nothing, not a failure.
TEST(Census, AnEmptyVolumeIsWalkedWithNothingCounted) {
    for (HRESULT nothing : {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), HRESULT_FROM_WIN32(ERROR_NO_MORE_FILES)}) {
        FakeLister empty;
        RecordingHost host;
        empty.failures[L"D:"] = nothing;
        const Result r = Walk(empty, host);
        EXPECT_EQ(S_OK, r.hr) << std::hex << nothing;
        EXPECT_EQ(0u, r.counts.files);
        EXPECT_TRUE(host.progress.empty());
    }
}

TEST(Census, CancelStopsEveryLevel) {
    FakeLister lister;
    RecordingHost host;
    lister.subdir(L"D:", L"a");
    for (int i = 0; i < 10; ++i) lister.file(L"D:\\a", L"f" + std::to_wstring(i), 4096);
    lister.subdir(L"D:", L"b");
    lister.file(L"D:\\b", L"late", 4096);
    host.cancelAfterProgress = 2;
    const Result r = Walk(lister, host, 1000);  // step 2 bytes: every file reports
    EXPECT_EQ(E_ABORT, r.hr);
    EXPECT_EQ(2u, r.counts.files);
    EXPECT_EQ(2, lister.listings);  // D:\b never listed
}

TEST(Census, AProgressResultOtherThanOkEndsTheWalk) {
    FakeLister lister;
    RecordingHost host;
    lister.file(L"D:", L"a", 4096);
    lister.file(L"D:", L"b", 4096);
    host.progressResult = S_FALSE;
    const Result r = Walk(lister, host, 1000);
    EXPECT_EQ(S_FALSE, r.hr);
    EXPECT_EQ(1u, r.counts.files);
}

TEST(Census, AJunctionBackIntoItsOwnTreeIsNotFollowed) {
    FakeLister lister;
    RecordingHost host;
    lister.subdir(L"D:", L"a");
    lister.file(L"D:\\a", L"f", 1);
    lister.subdir(L"D:\\a", L"loop", FILE_ATTRIBUTE_REPARSE_POINT);  // points back at D:\a
    lister.subdir(L"D:\\a", L"elsewhere", FILE_ATTRIBUTE_REPARSE_POINT);
    lister.file(L"D:\\a\\elsewhere", L"g", 1);
    lister.ids = {{L"D:", 1}, {L"D:\\a", 2}, {L"D:\\a\\loop", 2}, {L"D:\\a\\elsewhere", 3}};
    const Result r = Walk(lister, host);
    EXPECT_EQ(S_OK, r.hr);
    EXPECT_EQ(2u, r.counts.files);  // f, and g through the junction that leads elsewhere
}

// The real listing over names the ANSI code page cannot hold, a path longer
// than the plain API allows and a link that points back up the tree.
TEST(Census, RealVolumeWithAwkwardNamesAndPaths) {
    const std::wstring root = L"D:";
    // Made by the test bench on the Linux side (see CMakeLists): count them.
    Win32DirectoryLister lister;
    RecordingHost host;
    CensusState census;
    census.reset(1 << 30, 4096);
    VolumeCounts counts;
    ASSERT_EQ(S_OK, WalkVolume(root, lister, host, census, &counts));
    EXPECT_EQ(4u, counts.files);  // plain.txt, the Japanese and Greek folders' files, the deep one
}

// The volume query over stand-ins for the system's space functions: which
// figures make the used bytes and the cluster size, and what a failure gives.
struct FakeSpace {
    bool exFails = false, basicFails = false;
    DWORD exError = 0, basicError = 0;
    std::string root;
};
FakeSpace g_space;

BOOL WINAPI FakeFreeSpaceEx(LPCSTR root, PULARGE_INTEGER available, PULARGE_INTEGER total, PULARGE_INTEGER free) {
    g_space.root = root;
    if (g_space.exFails) return ::SetLastError(g_space.exError), FALSE;
    available->QuadPart = 300000;  // less than the volume's free bytes: quotas and reserves
    free->QuadPart = 500000;
    total->QuadPart = (5ull << 32) + 1000000;
    return TRUE;
}

BOOL WINAPI FakeFreeSpace(LPCSTR root, LPDWORD sectors, LPDWORD bytesPerSector, LPDWORD freeClusters,
                          LPDWORD totalClusters) {
    g_space.root = root;
    if (g_space.basicFails) return ::SetLastError(g_space.basicError), FALSE;
    *sectors = 4;
    *bytesPerSector = 1024;
    *freeClusters = 100;
    *totalClusters = 1100000;
    return TRUE;
}

TEST(VolumeQuery, FiguresAndFailures) {
    const struct {
        const char* name;
        bool withEx, exFails, basicFails;
        DWORD error;
        HRESULT hr;
        std::uint64_t used;
    } cases[] = {
        {"used = total - available to the caller", true, false, false, 0, S_OK, (5ull << 32) + 700000},
        {"without the Ex function: used clusters", false, false, false, 0, S_OK, 1099900ull * 4096},
        {"Ex fails", true, true, false, ERROR_NOT_READY, HRESULT_FROM_WIN32(ERROR_NOT_READY), 0},
        {"Ex fails with no reason: still a failure", true, true, false, 0, E_FAIL, 0},
        {"the cluster query fails", true, false, true, ERROR_ACCESS_DENIED, E_ACCESSDENIED, 0},
        {"the cluster query fails with no reason", false, false, true, 0, E_FAIL, 0},
    };
    for (const auto& c : cases) {
        g_space = FakeSpace{c.exFails, c.basicFails, c.error, c.error, ""};
        const DiskSpaceApi api{c.withEx ? &FakeFreeSpaceEx : nullptr, &FakeFreeSpace};
        std::uint64_t used = 1;
        std::uint32_t cluster = 1;
        EXPECT_EQ(c.hr, QueryVolume(L'd', api, &used, &cluster)) << c.name;
        EXPECT_EQ("d:\\", g_space.root) << c.name;
        if (c.hr != S_OK) continue;
        EXPECT_EQ(c.used, used) << c.name;
        EXPECT_EQ(4096u, cluster) << c.name;  // sectors per cluster x bytes per sector
    }
}

}  // namespace
}  // namespace raredaro
