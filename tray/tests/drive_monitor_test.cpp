// The status window against the real engine: two fixture drives (D: with
// files, E: empty), the drive list, the details, the threshold prompt, the
// drive reports and the backup button. Under Wine every file carries the
// archive attribute, so D:'s files are all unprotected and E: has none.
#include "tray/drive_monitor.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "external/trayr/trayr_ids.h"
#include "tests/support/win_test_support.h"
#include "tray/banner_cfg.h"
#include "tray/monitor_dlg.h"
#include "tray/tray_app.h"
#include "tray/trigger_event_sink.h"
#include "tray_test_support.h"
#include "win32/bstr.h"
#include "win32/com_ptr.h"
#include "win32/sync.h"

namespace {

std::string g_resources, g_engine, g_graph, g_gifreel, g_button;

bool Register(const std::string& path) {
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (!module) return false;
    auto reg = reinterpret_cast<HRESULT(WINAPI*)()>(::GetProcAddress(module, "DllRegisterServer"));
    const bool ok = reg && SUCCEEDED(reg());
    ::FreeLibrary(module);
    return ok;
}

void MakeFile(const char* path, size_t bytes) {
    HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
    std::string data(bytes, 'k');
    DWORD written = 0;
    if (bytes) ::WriteFile(file, data.data(), static_cast<DWORD>(bytes), &written, nullptr);
    ::CloseHandle(file);
}

std::string Utf8(const std::wstring& w) {
    std::string s;
    for (wchar_t c : w) s += static_cast<char>(c);
    return s;
}

std::string ItemText(HWND dialog, int id) {
    char text[512] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Answers the next message box of this process from a helper thread (the
// box blocks the thread that shows it) and keeps its text.
class BoxAnswer {
public:
    explicit BoxAnswer(int button) : button_(button) {
        thread_.reset(
            new win::Thread([this] { text_ = kmtest::AnswerMessageBox(::GetCurrentProcessId(), button_, 60000); }));
    }
    std::string text() {
        thread_->join();
        return Utf8(text_);
    }

private:
    int button_;
    std::wstring text_;
    std::unique_ptr<win::Thread> thread_;
};

// Closes every message box of this process while it lives: the engine's own
// advice after a scan over a threshold would otherwise wait for an answer.
class BoxCloser {
public:
    BoxCloser() {
        thread_.reset(new win::Thread([this] {
            while (!stop_) kmtest::AnswerMessageBox(::GetCurrentProcessId(), IDNO, 200);
        }));
    }
    ~BoxCloser() {
        stop_ = true;
        thread_->join();
    }

private:
    std::atomic<bool> stop_{false};
    std::unique_ptr<win::Thread> thread_;
};

class DriveMonitorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::CreateDirectoryA("D:\\Documents", nullptr);
        MakeFile("D:\\readme.txt", 10);
        MakeFile("D:\\Documents\\letter.doc", 3 * 1024 * 1024);
        MakeFile("D:\\Documents\\notes.txt", 1536);
    }

    void SetUp() override {
        ASSERT_HRESULT_SUCCEEDED(::OleInitialize(nullptr));
        ASSERT_TRUE(Register(g_engine)) << "the engine: a clean slate of records and settings";
        ASSERT_TRUE(Register(g_graph));
        ASSERT_TRUE(Register(g_gifreel));
        ASSERT_TRUE(Register(g_button));
        traytest::ResetSettingsKey();
        resources_ = ::LoadLibraryA(g_resources.c_str());
        ASSERT_NE(nullptr, resources_);
        ASSERT_TRUE(CTrayApp::registerWindowClass(::GetModuleHandleA(nullptr)));
        folder_ = traytest::MakeScratchFolder("drivemon");
        ReportFolders folders;
        folders.program = std::wstring(folder_.begin(), folder_.end()) + L"program\\";
        folders.perUser = std::wstring(folder_.begin(), folder_.end()) + L"user\\";
        ::CreateDirectoryW(folders.program.c_str(), nullptr);
        reports_ = folders;
        monitor_.reset(new kmtray::CDriveMonitor(folders));
        monitor_->setDriveLetters("DE");
        services_.engine = monitor_.get();
        app_.reset(new CTrayApp(::GetModuleHandleA(nullptr), services_));
        app_->useResources(resources_, "Keepmark Test");
    }
    void TearDown() override {
        close();
        monitor_.reset();
        app_.reset();
        traytest::RemoveFolder(folder_);
        if (resources_) ::FreeLibrary(resources_);
        traytest::RemoveSettingsKey();
        ::OleUninitialize();
    }

    using ReportFolders = kmtray::ReportFolders;

    void close() {
        dialog_.reset();
        closer_.reset();
    }

    // The status window, hidden, with the engine's thresholds; message boxes
    // are closed as they come when a threshold is set (the engine advises).
    CMonitorDlg& open(unsigned short percent, unsigned short files, unsigned short megabytes) {
        close();
        if (percent || files || megabytes) closer_.reset(new BoxCloser);
        CTrayDlg::Params params;
        params.quitOnDestroy = false;
        banners_.reset(new CBannerCfg(folder_));
        dialog_.reset(new CMonitorDlg(*app_, *banners_, params));
        EXPECT_TRUE(dialog_->create());
        IOKMStorageVolume* volume = monitor_->volume();
        EXPECT_NE(nullptr, volume);
        if (volume) {
            volume->SetPercentFilesThreshold(percent);
            volume->SetFilesThreshold(files);
            volume->SetMBThreshold(megabytes);
        }
        monitor_->setUpColumns();
        // The engine's own pass over the fixed drives ends first: a scan the
        // test starts then waits behind nothing.
        EXPECT_TRUE(kmtest::PumpUntil([&] { return monitor_->drives().size() == 2; }, 180000))
            << "the engine's first pass did not end";
        return *dialog_;
    }

    // A forced census of D: and E:, waited for.
    void scan() {
        monitor_->rescanAll(true);
        ASSERT_TRUE(kmtest::PumpUntil([&] { return !monitor_->scanning(); }, 180000))
            << "the scan did not end; drives reported: " << monitor_->drives().size();
    }

    HWND list() { return ::GetDlgItem(dialog_->hwnd(), IDC_DRIVE_LIST); }

    HMODULE resources_ = nullptr;
    std::string folder_;
    ReportFolders reports_;
    std::unique_ptr<kmtray::CDriveMonitor> monitor_;
    CTrayApp::Services services_;
    std::unique_ptr<CTrayApp> app_;
    std::unique_ptr<CBannerCfg> banners_;
    std::unique_ptr<CMonitorDlg> dialog_;
    std::unique_ptr<BoxCloser> closer_;
};

// The engine reports a volume's bytes as the space used on it, which here is
// the host's: the megabyte figures come from the records, the rest is fixed.
TEST_F(DriveMonitorTest, DriveListAfterAScanWithColumnsByThreshold) {
    struct Case {
        unsigned short percent, files, megabytes;
        std::vector<std::vector<std::wstring>> rows;
        int icon;  // 0: not checked
    } cases[] = {
        // D: has 3 files, none protected; E: is empty (nothing unprotected).
        {50, 0, 0, {{L"(D:)", L"100%"}, {L"(E:)", L"0%"}}, IDI_TRAY_WARNING},
        {0, 3, 0, {{L"(D:)", L"100%", L"3"}, {L"(E:)", L"0%", L"0"}}, IDI_TRAY_WARNING},  // at least 3
        {0, 4, 0, {{L"(D:)", L"100%", L"3"}, {L"(E:)", L"0%", L"0"}}, IDI_TRAY_NORMAL},
        {0, 4, 1, {{L"(D:)", L"100%", L"3", L"MB"}, {L"(E:)", L"0%", L"0", L"MB"}}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << "/" << c.files << "/" << c.megabytes);
        open(c.percent, c.files, c.megabytes);
        scan();
        ASSERT_EQ(2u, monitor_->drives().size());
        for (auto& row : c.rows) {
            if (row.back() != L"MB") continue;
            for (const kmtray::DriveInfo& d : monitor_->drives())
                if (row[0][1] == static_cast<wchar_t>(d.letter)) {
                    const std::string mb = kmtray::FormatThousands(static_cast<std::int64_t>(kmtray::UnprotectedMegabytes(d)));
                    row.back() = std::wstring(mb.begin(), mb.end());
                }
        }
        const size_t columns = c.rows[0].size();
        EXPECT_EQ(c.rows, kmtest::ReadListViewRows(list(), static_cast<int>(columns)));
        EXPECT_EQ(static_cast<int>(columns), Header_GetItemCount(ListView_GetHeader(list())));
        if (c.icon) {
            EXPECT_EQ(c.icon, dialog_->trayIconId());
            EXPECT_EQ(c.icon == IDI_TRAY_WARNING, monitor_->thresholdExceeded());
        }
    }
}

TEST_F(DriveMonitorTest, DetailsOfTheSelectedDrive) {
    CMonitorDlg& dlg = open(50, 0, 0);
    scan();
    // The first row (D:) is selected after the scan.
    EXPECT_EQ(0, ListView_GetNextItem(list(), -1, LVNI_SELECTED));
    EXPECT_EQ(app_->loadString(IDS_DRIVE_NOTHING_PROTECTED), ItemText(dlg.hwnd(), IDC_TEXT_STATUS));
    EXPECT_EQ("0 files", ItemText(dlg.hwnd(), IDC_TEXT_PROTECTED));
    EXPECT_EQ("3 files", ItemText(dlg.hwnd(), IDC_TEXT_UNPROTECTED));
    const kmtray::DriveInfo& d = monitor_->drives()[0];
    const kmtray::SizeUnits units{"bytes", "KB", "MB", "GB"};
    EXPECT_EQ("(" + kmtray::FormatSize(d.bytesProtected, units) + ")", ItemText(dlg.hwnd(), IDC_SIZE_PROTECTED));
    EXPECT_EQ("(" + kmtray::FormatSize(d.bytesTotal - d.bytesProtected, units) + ")",
              ItemText(dlg.hwnd(), IDC_SIZE_UNPROTECTED));
    EXPECT_EQ("Drive D:", ItemText(dlg.hwnd(), IDC_TEXT_DRIVE));
    long percent = -1;
    EXPECT_HRESULT_SUCCEEDED(dlg.graph().host().getLong(1, &percent));
    EXPECT_EQ(100, percent);
    EXPECT_TRUE(::IsWindowVisible(dlg.graph().host().window()) || !::IsWindowVisible(dlg.hwnd()));

    // E: has no files: 0 % unprotected, under the threshold.
    ListView_SetItemState(list(), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    char expected[256];
    std::snprintf(expected, sizeof expected, app_->loadString(IDS_DRIVE_UNPROTECTED).c_str(), 0);
    EXPECT_EQ(expected, ItemText(dlg.hwnd(), IDC_TEXT_STATUS));
    EXPECT_EQ("Drive E:", ItemText(dlg.hwnd(), IDC_TEXT_DRIVE));
    EXPECT_HRESULT_SUCCEEDED(dlg.graph().host().getLong(1, &percent));
    EXPECT_EQ(0, percent);

    // The window as the user sees it, for looking at: D: over the threshold, E: under it.
    ::ShowWindow(dlg.hwnd(), SW_SHOW);
    ASSERT_TRUE(kmtest::PumpUntil([&] { return !monitor_->scanning(); }, 180000));
    ListView_SetItemState(list(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    kmtest::PumpFor(1500);
    if (HBITMAP shot = kmtest::CaptureWindow(dlg.hwnd())) {
        kmtest::SavePng(shot, kmtest::OutputFolder() + L"status_two_drives.png");
        ::DeleteObject(shot);
    }

    // A rescan clears the details until a drive is selected again.
    monitor_->rescanAll(false);
    EXPECT_EQ("", ItemText(dlg.hwnd(), IDC_TEXT_STATUS));
    EXPECT_EQ("", ItemText(dlg.hwnd(), IDC_TEXT_PROTECTED));
    ASSERT_TRUE(kmtest::PumpUntil([&] { return !monitor_->scanning(); }, 180000));
}

TEST_F(DriveMonitorTest, ACompleteCensusWritesTheDrivesReport) {
    open(50, 0, 0);
    scan();
    const std::wstring report = kmtray::FindDriveReportFile(reports_, 'D');
    ASSERT_FALSE(report.empty());
    FILE* f = _wfopen(report.c_str(), L"rb");
    ASSERT_NE(nullptr, f);
    char buffer[4096] = {};
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    const std::string text(buffer, n);
    EXPECT_NE(std::string::npos, text.find("D:")) << text;
    EXPECT_NE(std::string::npos, text.find("3")) << text;
    // An empty drive's census is complete too: it has its report.
    EXPECT_FALSE(kmtray::FindDriveReportFile(reports_, 'E').empty());
}

// The engine's thresholds are off here, so only the advice sent by the test prompts.
TEST_F(DriveMonitorTest, ThresholdPromptYesOpensTheWindowAndSuppressesTheNextOnce) {
    CMonitorDlg& dlg = open(0, 0, 0);
    scan();
    ASSERT_FALSE(::IsWindowVisible(dlg.hwnd()));
    {
        BoxAnswer yes(IDYES);
        ::SendMessageA(dlg.hwnd(), kmtray::WM_TRAY_ADVICE, 0, 1);
        char part[128];
        std::snprintf(part, sizeof part, app_->loadString(IDS_ADVICE_PERCENT).c_str(), 0);
        EXPECT_NE(std::string::npos, yes.text().find(part));
    }
    EXPECT_TRUE(::IsWindowVisible(dlg.hwnd()));
    ASSERT_TRUE(kmtest::PumpUntil([&] { return !monitor_->scanning(); }, 180000));
    // The rescan's advice is not prompted for: the next send returns at once.
    ::SendMessageA(dlg.hwnd(), kmtray::WM_TRAY_ADVICE, 0, 1);
    // Once only: the one after shows a box again, with OK as the window is visible.
    BoxAnswer ok(IDOK);
    ::SendMessageA(dlg.hwnd(), kmtray::WM_TRAY_ADVICE, 0, 1);
    EXPECT_FALSE(ok.text().empty());
}

// The sink passes End on only while its report flag is set; the flags of the
// Advise events wait for the End that is passed on.
TEST_F(DriveMonitorTest, AnEndWhileTheReportFlagIsClearKeepsTheFlagsForTheNext) {
    CMonitorDlg& dlg = open(0, 0, 0);
    // A sink of the test's own on the status window: the engine's events (its
    // own pass may still end now) cannot come between.
    kmtray::CTriggerEventSink* sink = new kmtray::CTriggerEventSink(dlg.hwnd());
    auto raise = [&](DISPID id, std::vector<VARIANT> args) {
        DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        EXPECT_HRESULT_SUCCEEDED(
            sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    };
    auto longArg = [](long v) {
        VARIANT x;
        x.vt = VT_I4;
        x.lVal = v;
        return x;
    };
    BSTR handle = ::SysAllocString(L"{00000000-0000-0000-0000-000000000000}");
    VARIANT h;
    h.vt = VT_BSTR;
    h.bstrVal = handle;
    sink->setReportAdvice(false);
    raise(1, {longArg(2), longArg(0), h, h});  // Advise: flags 2 (arguments last first)
    raise(5, {longArg(0)});                       // End, not passed on: no box
    EXPECT_EQ(2, sink->pendingAdviceFlags());
    sink->setReportAdvice(true);
    raise(1, {longArg(1), longArg(0), h, h});
    BoxAnswer no(IDNO);
    raise(5, {longArg(0)});
    const std::string text = no.text();
    char percentPart[128], filesPart[128];
    std::snprintf(percentPart, sizeof percentPart, app_->loadString(IDS_ADVICE_PERCENT).c_str(), 0);
    std::snprintf(filesPart, sizeof filesPart, app_->loadString(IDS_ADVICE_FILES).c_str(), 0);
    EXPECT_NE(std::string::npos, text.find(percentPart)) << text;
    EXPECT_NE(std::string::npos, text.find(filesPart)) << text;  // kept from the End not passed on
    EXPECT_FALSE(::IsWindowVisible(dlg.hwnd()));
    ::SysFreeString(handle);
    sink->Release();
}

TEST_F(DriveMonitorTest, BackupButtonWithoutABackupApplicationOffersThePage) {
    CMonitorDlg& dlg = open(0, 0, 0);
    BoxAnswer no(IDNO);
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_BTN_START_BACKUP, BN_CLICKED), 0);
    const std::string text = no.text();
    EXPECT_NE(std::string::npos, text.find("No backup program was found")) << text;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 5) {
        g_resources = argv[1];
        g_engine = argv[2];
        g_graph = argv[3];
        g_gifreel = argv[4];
        g_button = argv[5];
    }
    return RUN_ALL_TESTS();
}
