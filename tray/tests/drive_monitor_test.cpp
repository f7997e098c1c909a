// The status window against the real engine: two fixture drives (D: with
// files, E: empty), the drive list, the details, the threshold prompt, the
// drive reports and the backup button. Under Wine every file carries the
// archive attribute, so D:'s files are all unprotected and E: has none.
#include "tray/core/drive_report.h"
#include "tray/drive_monitor.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/config_cipher.h"
#include "external/trayr/trayr_ids.h"
#include "raredaro/trigger_events.h"
#include "tests/support/win_test_support.h"
#include "tray/banner_cfg.h"
#include "tray/hosted_controls.h"
#include "tray/monitor_dlg.h"
#include "tray/tray_app.h"
#include "tray/trigger_event_sink.h"
#include "tray_fakes.h"
#include "tray_test_support.h"
#include "win32/bstr.h"
#include "win32/com_ptr.h"
#include "win32/handle.h"
#include "win32/dpi.h"
#include "win32/sync.h"

using namespace kmtray;

namespace {

std::string g_resources, g_engine, g_graph, g_gifreel, g_button, g_standin;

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

// A 1x1 GIF.
std::string TinyGif() {
    const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0xF0, 0x00, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02,
                                 0x44, 0x01, 0x00, 0x3B};
    return std::string(reinterpret_cast<const char*>(gif), sizeof gif);
}

// The figures of a drive report in their order, whatever words stand
// around them; the line of the scan's date and time (the one with this
// year) is left out.
std::vector<std::string> ReportFigures(const std::string& report) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    const std::string year = std::to_string(now.wYear);
    std::vector<std::string> figures;
    size_t start = 0;
    while (start < report.size()) {
        size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        const std::string line = report.substr(start, end - start);
        start = end + 1;
        if (line.find(year) != std::string::npos) continue;
        for (size_t i = 0; i < line.size();) {
            if (!std::isdigit(static_cast<unsigned char>(line[i]))) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ',')) ++j;
            std::string figure = line.substr(i, j - i);
            while (figure.back() == ',') figure.pop_back();
            figures.push_back(figure);
            i = j;
        }
    }
    return figures;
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
    explicit BoxAnswer(int button, DWORD timeoutMs = 60000) : button_(button), timeoutMs_(timeoutMs) {
        thread_.reset(new win::Thread(
            [this] { text_ = kmtest::AnswerMessageBox(::GetCurrentProcessId(), button_, timeoutMs_); }));
    }
    std::string text() {
        thread_->join();
        return Utf8(text_);
    }

private:
    int button_;
    DWORD timeoutMs_;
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

// Counts the dialog's polls (timer 2).
class PollCountingMonitor : public kmtray::CDriveMonitor {
public:
    using CDriveMonitor::CDriveMonitor;
    void poll() override {
        ++polls;
        CDriveMonitor::poll();
    }
    int polls = 0;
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
        ASSERT_TRUE(kmtest::RegisterServer(g_engine)) << "the engine: a clean slate of records and settings";
        ASSERT_TRUE(kmtest::RegisterServer(g_graph));
        ASSERT_TRUE(kmtest::RegisterServer(g_gifreel));
        ASSERT_TRUE(kmtest::RegisterServer(g_button));
        traytest::ResetSettingsKey();
        resources_ = ::LoadLibraryA(g_resources.c_str());
        ASSERT_NE(nullptr, resources_);
        ASSERT_TRUE(CTrayApp::registerWindowClass(::GetModuleHandleA(nullptr)));
        ReportFolders folders;
        folders.program = std::wstring(folder_.begin(), folder_.end()) + L"program\\";
        folders.perUser = std::wstring(folder_.begin(), folder_.end()) + L"user\\";
        ::CreateDirectoryW(folders.program.c_str(), nullptr);
        reports_ = folders;
        monitor_.reset(new PollCountingMonitor(folders));
        monitor_->setDriveLetters("DE");
        services_.engine = monitor_.get();
        app_.reset(new CTrayApp(::GetModuleHandleA(nullptr), services_));
        app_->useResources(resources_, "Keepmark Test");
    }
    void TearDown() override {
        close();
        monitor_.reset();
        app_.reset();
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
        // Stored first, through an engine object of the test's own: the
        // window's engine starts its own pass at once, and a pass under the
        // previous case's thresholds could advise after this case's scan.
        win::ComPtr<IOKMTrigger> trigger;
        win::ComPtr<IOKMStorageVolume> early;
        if (SUCCEEDED(::CoCreateInstance(CLSID_TriggerRaredaroWarning, nullptr, CLSCTX_INPROC_SERVER, IID_IOKMTrigger,
                                         reinterpret_cast<void**>(trigger.put()))) &&
            SUCCEEDED(trigger->QueryInterface(IID_IOKMStorageVolume, reinterpret_cast<void**>(early.put())))) {
            EXPECT_HRESULT_SUCCEEDED(early->SetPercentFilesThreshold(percent));
            EXPECT_HRESULT_SUCCEEDED(early->SetFilesThreshold(files));
            EXPECT_HRESULT_SUCCEEDED(early->SetMBThreshold(megabytes));
        }
        early.reset();
        trigger.reset();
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

    // The status window, hidden, without waiting for the engine; with a new
    // banner configuration unless told to keep the one there is.
    bool create(bool newBanners = true) {
        if (newBanners) banners_.reset(new CBannerCfg(folder_));
        CTrayDlg::Params params;
        params.quitOnDestroy = false;
        dialog_.reset(new CMonitorDlg(*app_, *banners_, params));
        return dialog_->create();
    }

    // A forced census of D: and E:, waited for.
    void scan() {
        monitor_->rescanAll(true);
        ASSERT_TRUE(kmtest::PumpUntil([&] { return !monitor_->scanning(); }, 180000))
            << "the scan did not end; drives reported: " << monitor_->drives().size();
    }

    HWND list() { return ::GetDlgItem(dialog_->hwnd(), IDC_DRIVE_LIST); }

    // The engine's Done for the volume at root, as its sink sends it.
    void done(const wchar_t* root) {
        BSTR handle = nullptr;
        win::Bstr path(root);
        ASSERT_HRESULT_SUCCEEDED(monitor_->volume()->SetVolume(path.get(), &handle));
        win::Bstr owner = win::Bstr::attach(handle);
        const std::string text = Utf8(std::wstring(handle, ::SysStringLen(handle)));
        ::SendMessageA(dialog_->hwnd(), kmtray::WM_TRAY_DRIVE_DONE, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }

    // kmtray's application again, with the services as they now are.
    void restartApp() {
        app_.reset();
        app_.reset(new CTrayApp(::GetModuleHandleA(nullptr), services_));
        app_->useResources(resources_, "Keepmark Test");
    }

    kmtest::ScratchTree scratch_{"drivemon"};  // first, so that it goes last
    const std::string folder_ = scratch_.path() + "\\";
    HMODULE resources_ = nullptr;
    ReportFolders reports_;
    std::unique_ptr<PollCountingMonitor> monitor_;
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

    // A rescan clears the details until a drive is selected again.
    monitor_->rescanAll(false);
    EXPECT_EQ("", ItemText(dlg.hwnd(), IDC_TEXT_STATUS));
    EXPECT_EQ("", ItemText(dlg.hwnd(), IDC_TEXT_PROTECTED));
    ASSERT_TRUE(kmtest::PumpUntil([&] { return !monitor_->scanning(); }, 180000));
}

// Records as the engine may give them: protected bytes are allocation sizes
// and can exceed the used bytes, which leaves nothing unprotected.
TEST_F(DriveMonitorTest, UnprotectedSizeOfTheDetailsNeverWraps) {
    CMonitorDlg& dlg = open(0, 0, 0);
    struct Case {
        std::uint64_t total, protectedBytes;
        const char *protectedText, *unprotectedText;
    } cases[] = {
        {3 * 1048576ull, 4 * 1048576ull + 4096, "(4.0 MB)", "(0 bytes)"},
        {3 * 1048576ull, 3 * 1048576ull, "(3.0 MB)", "(0 bytes)"},
        {3 * 1048576ull, 1048576ull, "(1024.0 KB)", "(2.0 MB)"},
    };
    for (const Case& c : cases) {
        kmtray::DriveInfo d;
        d.letter = 'D';
        d.filesTotal = 5;
        d.filesProtected = 2;
        d.bytesTotal = c.total;
        d.bytesProtected = c.protectedBytes;
        monitor_->showDriveDetails(&d);
        EXPECT_EQ(c.protectedText, ItemText(dlg.hwnd(), IDC_SIZE_PROTECTED)) << c.protectedBytes;
        EXPECT_EQ(c.unprotectedText, ItemText(dlg.hwnd(), IDC_SIZE_UNPROTECTED)) << c.protectedBytes;
    }
}

// The scan button's cancel does not stop the engine's last Done: it still refreshes the list.
TEST_F(DriveMonitorTest, ALateDoneAfterACancelStillCompletesTheScan) {
    CMonitorDlg& dlg = open(0, 0, 0);
    scan();
    for (int click = 0; click < 2; ++click)  // start, then cancel
        ::SendMessageA(dlg.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_BTN_SCAN, BN_CLICKED), 0);
    ASSERT_FALSE(monitor_->scanning());
    ListView_DeleteAllItems(list());
    done(L"E:\\");
    EXPECT_EQ(2, ListView_GetItemCount(list()));
}

// A drive whose volume went away: its census fails, yet the engine's record
// still answers with figures. Q: has no volume here; its Done comes before
// the last drive's (which completes the scan) or after it.
TEST_F(DriveMonitorTest, ADriveWhoseVolumeIsGoneIsNeitherListedNorCounted) {
    monitor_->setDriveLetters("DEQ");
    open(0, 0, 0);
    scan();
    const std::vector<std::vector<std::wstring>> present = {{L"(D:)", L"100%"}, {L"(E:)", L"0%"}};
    ASSERT_EQ(present, kmtest::ReadListViewRows(list(), 2));
    for (bool goneFirst : {true, false}) {
        SCOPED_TRACE(goneFirst ? "Q: before the last Done" : "Q: after the last Done");
        done(goneFirst ? L"Q:\\" : L"E:\\");
        done(goneFirst ? L"E:\\" : L"Q:\\");
        EXPECT_EQ(present, kmtest::ReadListViewRows(list(), 2));
        std::string letters;
        for (const kmtray::DriveInfo& d : monitor_->drives()) letters += d.letter;
        std::sort(letters.begin(), letters.end());
        EXPECT_EQ("DE", letters);
    }
}

// Once the monitor is off no threshold counts: flashing ends on the normal icon.
TEST_F(DriveMonitorTest, FlashingAfterTheMonitorWentOffEndsOnTheNormalIcon) {
    CMonitorDlg& dlg = open(0, 3, 0);
    scan();
    ASSERT_TRUE(monitor_->thresholdExceeded());
    monitor_->disconnect();
    ::SendMessageA(dlg.hwnd(), CTrayDlg::WM_TRAY_ATTENTION, 0, 0);
    for (int i = 0; i < 20; ++i) ::SendMessageA(dlg.hwnd(), WM_TIMER, CTrayDlg::kTimerFlash, 0);
    EXPECT_EQ(IDI_TRAY_NORMAL, dlg.trayIconId());
}

TEST_F(DriveMonitorTest, ACompleteCensusWritesTheDrivesReport) {
    open(50, 0, 0);
    scan();
    const std::wstring report = kmtray::FindDriveReportFile(reports_, 'D');
    ASSERT_FALSE(report.empty());
    std::string text;
    ASSERT_TRUE(kmtest::ReadFileWhenWritten(report, text));
    // Its lines are the resource module's, with D:'s figures: three files, none backed up.
    auto line = [&](UINT id, const std::string& a, const std::string& b = "") {
        return "\r\n" + kmtray::InsertFigures(app_->loadString(id), a, b) + "\r\n";
    };
    EXPECT_EQ(0u, text.find(kmtray::InsertFigures(app_->loadString(IDS_REPORT_TITLE), "D:") + "\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find(line(IDS_REPORT_FILES_TOTAL, "3"))) << text;
    EXPECT_NE(std::string::npos, text.find(line(IDS_REPORT_FILES_UNPROTECTED, "3", "100 %"))) << text;
    EXPECT_NE(std::string::npos,
              text.find(line(IDS_REPORT_PERCENT_ON, "50 %", app_->loadString(IDS_REPORT_EXCEEDED))))
        << text;
    // An empty drive's census is complete too: it has its report.
    const std::wstring emptyReport = kmtray::FindDriveReportFile(reports_, 'E');
    ASSERT_FALSE(emptyReport.empty());
    ASSERT_TRUE(kmtest::ReadFileWhenWritten(emptyReport, text));
    const std::vector<std::string> e = ReportFigures(text);
    ASSERT_GE(e.size(), 3u) << text;
    EXPECT_EQ((std::vector<std::string>{"0", "0", "0"}), std::vector<std::string>(e.begin(), e.begin() + 3))
        << text;
}

// kmr*.txt copies of reports in the temporary folder.
std::vector<std::wstring> ReportCopiesInTemp() {
    wchar_t temp[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH, temp);
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((std::wstring(temp) + L"kmr*.txt").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return found;
    do found.push_back(std::wstring(temp) + data.cFileName);
    while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return found;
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

// Connections come and go (the monitor turned off and on) on one sink; an
// event still being delivered when the monitor ends finds it alive, and goes nowhere.
TEST_F(DriveMonitorTest, OneSinkServesEveryConnectionAndOutlivesALateEvent) {
    CMonitorDlg& dlg = open(0, 0, 0);
    kmtray::CTriggerEventSink* sink = monitor_->sink();
    ASSERT_NE(nullptr, sink);
    for (int i = 0; i < 3; ++i) {
        monitor_->disconnect();
        EXPECT_EQ(sink, monitor_->sink());
        monitor_->connect(dlg.hwnd());
        EXPECT_EQ(sink, monitor_->sink());
    }
    sink->AddRef();  // as a source does while it delivers an event
    close();
    monitor_.reset();
    win::Thread worker([&] {
        win::Bstr handle(L"{00000000-0000-0000-0000-000000000000}");
        VARIANT args[2];
        args[0].vt = VT_I4;
        args[0].lVal = 0;
        args[1].vt = VT_BSTR;
        args[1].bstrVal = handle.get();
        DISPPARAMS params = {args, nullptr, 2, 0};
        EXPECT_HRESULT_SUCCEEDED(sink->Invoke(raredaro::kTEDone, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr));
    });
    worker.join();
    EXPECT_EQ(0u, sink->Release());
}

TEST_F(DriveMonitorTest, BackupButtonWithoutABackupApplicationOffersThePage) {
    CMonitorDlg& dlg = open(0, 0, 0);
    BoxAnswer no(IDNO);
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_BTN_START_BACKUP, BN_CLICKED), 0);
    const std::string text = no.text();
    EXPECT_NE(std::string::npos, text.find("No backup program was found")) << text;
}

// Cancel in the region dialog the backup button offers: nothing more is said.
TEST_F(DriveMonitorTest, BackupButtonRegionDialogCancelledShowsNoMessage) {
    traytest::FakeRegion region;
    region.confirm = false;
    services_.region = &region;
    restartApp();
    CMonitorDlg& dlg = open(0, 0, 0);
    std::wstring offer, after;
    win::Thread answers([&] {
        offer = kmtest::AnswerMessageBox(::GetCurrentProcessId(), IDYES, 60000);
        // Any box after the offer is answered too (the offer itself may still be closing).
        for (DWORD start = ::GetTickCount(); ::GetTickCount() - start < 3000;) {
            const std::wstring text = kmtest::AnswerMessageBox(::GetCurrentProcessId(), IDOK, 200);
            if (!text.empty() && text != offer) {
                after = text;
                break;
            }
            ::Sleep(20);
        }
    });
    ::PostMessageA(dlg.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_BTN_START_BACKUP, BN_CLICKED), 0);
    ASSERT_TRUE(kmtest::PumpUntil([&] { return answers.join(0); }, 90000));
    EXPECT_NE(std::string::npos, Utf8(offer).find("No backup program was found")) << Utf8(offer);
    EXPECT_EQ(1, region.shown);
    EXPECT_EQ("bwhomepc", region.product);
    EXPECT_EQ(L"", after) << Utf8(after);
}

TEST_F(DriveMonitorTest, ABannerWhoseFileWentAfterBannerIniWasReadIsNotAdded) {
    for (const char* name : {"Banner1.gif", "Banner2.gif", "Banner3.gif"}) traytest::WriteFile(folder_ + name, TinyGif());
    traytest::WriteFile(folder_ + "banner.ini",
                        "[All]\r\nBannerDate=1/1/2001\r\nUrl1=http://one.example/\r\n"
                        "Url2=http://two.example/\r\nUrl3=http://three.example/\r\n");
    banners_.reset(new CBannerCfg(folder_));
    std::time_t date = 0;
    ASSERT_TRUE(banners_->bannerDate(&date));  // banner.ini is read here, with three banners
    ASSERT_TRUE(::DeleteFileA((folder_ + "Banner1.gif").c_str()));
    ASSERT_TRUE(create(false));
    EXPECT_EQ(2, dialog_->bannersAdded());
    EXPECT_EQ("http://two.example/", dialog_->banner().currentItemData());
}

// Rows follow the drive letters whatever order the drives report in, and
// each row shows its own drive's details.
TEST_F(DriveMonitorTest, RowsFollowTheLettersWhenEReportsBeforeD) {
    CMonitorDlg& dlg = open(0, 0, 0);
    scan();
    monitor_->rescanAll(false);  // the records go; the engine's own Dones wait for the pump
    ASSERT_EQ(0, ListView_GetItemCount(list()));
    done(L"E:\\");  // the last drive started: the scan completes with E: alone
    done(L"D:\\");
    done(L"E:\\");  // and again, with E:'s record before D:'s
    const std::vector<std::vector<std::wstring>> rows = {{L"(D:)", L"100%"}, {L"(E:)", L"0%"}};
    EXPECT_EQ(rows, kmtest::ReadListViewRows(list(), 2));
    EXPECT_EQ(0, ListView_GetNextItem(list(), -1, LVNI_SELECTED));
    EXPECT_EQ("Drive D:", ItemText(dlg.hwnd(), IDC_TEXT_DRIVE));
    EXPECT_EQ("3 files", ItemText(dlg.hwnd(), IDC_TEXT_UNPROTECTED));
    ListView_SetItemState(list(), 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ("Drive E:", ItemText(dlg.hwnd(), IDC_TEXT_DRIVE));
    EXPECT_EQ("0 files", ItemText(dlg.hwnd(), IDC_TEXT_UNPROTECTED));
}

// The caption says what a click will do: stop while a scan runs, scan again after it ended or was stopped.
TEST_F(DriveMonitorTest, ScanButtonCancelsARunningScanAndItsCaptionFollows) {
    CMonitorDlg& dlg = open(0, 0, 0);
    const auto caption = [&] { return ItemText(dlg.hwnd(), IDC_BTN_SCAN); };
    const auto click = [&] { ::SendMessageA(dlg.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_BTN_SCAN, BN_CLICKED), 0); };
    EXPECT_EQ(app_->loadString(IDS_BTN_SCAN), caption());
    click();
    EXPECT_TRUE(monitor_->scanning());
    EXPECT_EQ(app_->loadString(IDS_SCAN_STOP), caption());
    click();
    EXPECT_FALSE(monitor_->scanning());
    EXPECT_EQ(app_->loadString(IDS_SCAN_AGAIN), caption());
    click();
    EXPECT_TRUE(monitor_->scanning());
    EXPECT_EQ(app_->loadString(IDS_SCAN_STOP), caption());
    ASSERT_TRUE(kmtest::PumpUntil([&] { return !monitor_->scanning(); }, 180000));
    EXPECT_EQ(app_->loadString(IDS_SCAN_AGAIN), caption());
    EXPECT_NE(app_->loadString(IDS_SCAN_STOP), app_->loadString(IDS_SCAN_AGAIN));
}

// The tray icon's tip: the share of all files not backed up once a scan
// completes, the name again once the monitor is switched off.
TEST_F(DriveMonitorTest, TrayTipGivesTheOverallShareAfterAScanAndTheNameOnceTheMonitorIsOff) {
    traytest::FakeDialogs dialogs;
    dialogs.mode = 0;  // the configure dialog switches the monitor off
    services_.dialogs = &dialogs;
    restartApp();
    traytest::ShellRecords shell;
    CMonitorDlg& dlg = open(0, 0, 0);
    scan();
    const traytest::ShellRecords::Record* tip = shell.lastTip(dlg.hwnd());
    ASSERT_TRUE(tip);
    // D:'s 3 files are not backed up and E: has none: 100 % of all files.
    EXPECT_EQ(app_->loadString(IDS_TRAY_TIP_SCANNED, "100%").substr(0, 63), tip->tip);
    EXPECT_TRUE(tip->tipEnds);
    ::SendMessageA(dlg.hwnd(), WM_COMMAND, ID_TRAY_CONFIGURE, 0);
    tip = shell.lastTip(dlg.hwnd());
    ASSERT_TRUE(tip);
    EXPECT_EQ("Keepmark Test", tip->tip);
}

// The report button: nothing without a selected row; a drive without a
// report is told so; otherwise a copy with the drive's heading opens in the
// user's editor (this program stands in for it and tells which file it got).
TEST_F(DriveMonitorTest, ReportButtonOpensAHeadedCopyOrSaysThereIsNoReport) {
    CMonitorDlg& dlg = open(0, 0, 0);
    scan();
    for (const std::wstring& folder : {reports_.program, reports_.perUser})
        for (char letter : {'D', 'E'}) ::DeleteFileW((folder + kmtray::DriveReportFileName(letter)).c_str());
    const std::string opened = folder_ + "opened.txt";
    traytest::OpenCommand editor(".txt", traytest::RecorderCommand(opened) + " \"%1\"");
    const auto click = [&] { ::SendMessageA(dlg.hwnd(), WM_COMMAND, MAKEWPARAM(IDC_REPORT, BN_CLICKED), 0); };
    const auto select = [&](int row) {
        ListView_SetItemState(list(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        if (row >= 0) ListView_SetItemState(list(), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    };
    char expected[256];
    {
        SCOPED_TRACE("no row selected");
        select(-1);
        BoxAnswer none(IDOK, 1000);
        click();
        EXPECT_EQ("", none.text());
    }
    {
        SCOPED_TRACE("E: has no report");
        select(1);
        BoxAnswer ok(IDOK);
        click();
        std::snprintf(expected, sizeof expected, app_->loadString(IDS_NO_REPORT).c_str(), 'E');
        EXPECT_EQ(expected, ok.text());
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(opened.c_str())) << "nothing was opened";
    {
        SCOPED_TRACE("D:'s report");
        const std::wstring report = reports_.program + kmtray::DriveReportFileName('D');
        traytest::WriteFile(Utf8(report), "first line\r\nsecond line\r\n");
        for (const std::wstring& old : ReportCopiesInTemp()) ::DeleteFileW(old.c_str());
        select(0);
        click();
        std::string copyName, copy;
        ASSERT_TRUE(kmtest::ReadFileWhenWritten(std::wstring(opened.begin(), opened.end()), copyName, 30000));
        ASSERT_FALSE(copyName.empty());
        copyName.pop_back();  // the line's end
        const std::wstring copyPath(copyName.begin(), copyName.end());
        ASSERT_TRUE(kmtest::ReadFileWhenWritten(copyPath, copy));
        copy.erase(std::remove(copy.begin(), copy.end(), '\r'), copy.end());
        std::snprintf(expected, sizeof expected, app_->loadString(IDS_REPORT_HEADER).c_str(), 'D');
        EXPECT_EQ(std::string(expected) + "\n\nfirst line\nsecond line\n", copy);
        EXPECT_STRNE("", expected);
        // A second click makes a new copy, and the earlier one goes with it.
        ASSERT_TRUE(::DeleteFileA(opened.c_str()));
        click();
        std::string secondName;
        ASSERT_TRUE(kmtest::ReadFileWhenWritten(std::wstring(opened.begin(), opened.end()), secondName, 30000));
        ASSERT_FALSE(secondName.empty());
        secondName.pop_back();
        const std::vector<std::wstring> left = ReportCopiesInTemp();
        ASSERT_EQ(1u, left.size());
        const auto name = [](const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); };
        EXPECT_EQ(name(std::wstring(secondName.begin(), secondName.end())), name(left[0]));
        ::DeleteFileW(left[0].c_str());
        ::DeleteFileW((left[0].substr(0, left[0].size() - 4) + L".tmp").c_str());
    }
}

// The banner turns at "BannerMillisecs" when it is set (at its own pace
// otherwise), and a click opens the shown banner's address in the browser
// (this program stands in for it and tells what it was given).
TEST_F(DriveMonitorTest, BannerIntervalAndAClickOpeningTheShownBannersAddress) {
    traytest::WriteFile(folder_ + "Banner1.gif", TinyGif());
    const std::string opened = folder_ + "banner-opened.txt";
    traytest::OpenCommand browser(".htm", traytest::RecorderCommand(opened));
    const struct {
        const char* millisecs;
        long interval;
    } cases[] = {{"", 7000}, {"0", 7000}, {"1234", 1234}};  // 7000: the control's own
    for (const auto& c : cases) {
        SCOPED_TRACE(c.millisecs);
        traytest::WriteFile(folder_ + "banner.ini", "[All]\r\nBannerDate=1/1/2001\r\nBannerMillisecs=" +
                                                        std::string(c.millisecs) + "\r\nUrl1=" +
                                                        traytest::RecordFlag(opened) + " banner-one\r\n");
        dialog_.reset();
        ASSERT_TRUE(create());
        ASSERT_EQ(1, dialog_->bannersAdded());
        long interval = 0;
        ASSERT_HRESULT_SUCCEEDED(dialog_->banner().host().getLong(3, &interval));
        EXPECT_EQ(c.interval, interval);
    }
    // The engine's own pass at its default thresholds may advise while the click is waited for.
    closer_.reset(new BoxCloser);
    HWND banner = dialog_->banner().host().window();
    ASSERT_TRUE(banner);
    RECT r;
    ::GetClientRect(banner, &r);
    const LPARAM centre = MAKELPARAM(r.right / 2, r.bottom / 2);
    ::PostMessageA(banner, WM_LBUTTONDOWN, MK_LBUTTON, centre);
    ::PostMessageA(banner, WM_LBUTTONUP, 0, centre);
    ASSERT_TRUE(kmtest::PumpUntil([&] { return ::GetFileAttributesA(opened.c_str()) != INVALID_FILE_ATTRIBUTES; },
                                  30000));
    std::string given;
    ASSERT_TRUE(kmtest::ReadFileWhenWritten(std::wstring(opened.begin(), opened.end()), given));
    EXPECT_EQ("banner-one\n", given);
}

// The status window's colours for a display of 8 bits or fewer, or a deeper one.
// bits: the display's depth. A palette and its solid colours at 8 bits only;
// the buttons' flat style at 8 bits or fewer (16 colours too).
void ExpectColours(CMonitorDlg& dlg, int bits) {
    const bool paletted = bits == 8, lowColour = bits <= 8;
    EXPECT_EQ(paletted, dlg.palette() != nullptr);
    long value = 0;
    ASSERT_HRESULT_SUCCEEDED(dlg.graph().host().getLong(DISPID_BACKCOLOR, &value));
    EXPECT_EQ(paletted ? PALETTERGB(51, 102, 153) : PALETTERGB(107, 125, 156), static_cast<COLORREF>(value));
    ASSERT_HRESULT_SUCCEEDED(dlg.graph().host().getLong(5, &value));
    EXPECT_EQ(reinterpret_cast<INT_PTR>(paletted ? dlg.palette() : nullptr), value);
    for (int id : CTrayDlg::kButtonIds) {
        win::ControlHost* button = dlg.buttonControl(id);
        ASSERT_NE(nullptr, button) << id;
        win::Variant style;
        ASSERT_HRESULT_SUCCEEDED(button->get(14, &style));
        EXPECT_EQ(lowColour ? 2 : 0, style.get()->iVal) << id;  // 0: the control's own
    }
    // The brush the dialog gives its statics: solid on the palette, the pattern otherwise.
    HDC dc = ::GetDC(dlg.hwnd());
    auto brush = reinterpret_cast<HBRUSH>(
        ::SendMessageA(dlg.hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dlg.hwnd(), IDC_TEXT_STATUS))));
    ::ReleaseDC(dlg.hwnd(), dc);
    LOGBRUSH info = {};
    ASSERT_TRUE(brush && ::GetObjectA(brush, sizeof info, &info));
    EXPECT_EQ(paletted ? UINT(BS_SOLID) : UINT(BS_PATTERN), info.lbStyle);
    if (paletted) {
        EXPECT_EQ(RGB(51, 102, 153), info.lbColor & 0xFFFFFF);
    }
}

// Through the depth the tray windows go by.
TEST_F(DriveMonitorTest, ColoursFollowTheDisplayDepth) {
    struct RealDepth {
        ~RealDepth() { kmtray::SetScreenBitsForTesting(0); }
    } realDepth;
    for (int bits : {8, 4, 16, 32}) {
        SCOPED_TRACE(bits);
        kmtray::SetScreenBitsForTesting(bits);
        ASSERT_TRUE(create());
        ExpectColours(*dialog_, bits);
        dialog_.reset();
    }
}

// On this display as it is (tray_eight_bit_display runs it on an 8-bit one).
// The status window after a census, at the display's DPI (also run at 144
// DPI, tests/dpi): nothing clipped or overlapping; a picture to look at.
TEST_F(DriveMonitorTest, StatusWindowNothingClippedOrOverlappingAtThisDpi) {
    CMonitorDlg& dlg = open(50, 0, 0);
    scan();
    ::ShowWindow(dlg.hwnd(), SW_SHOW);
    ::SetForegroundWindow(dlg.hwnd());
    kmtest::PumpFor(300);
    EXPECT_EQ(std::vector<std::string>{}, kmtest::LayoutFaults(dlg.hwnd()));
    // The drive icons at the system's small icon size, as the list's rows grow with the font.
    int cx = 0, cy = 0;
    ImageList_GetIconSize(ListView_GetImageList(list(), LVSIL_SMALL), &cx, &cy);
    EXPECT_EQ(::GetSystemMetrics(SM_CXSMICON), cx);
    EXPECT_EQ(::GetSystemMetrics(SM_CYSMICON), cy);
    // Every figure of the list shows whole in its column.
    const int rows = ListView_GetItemCount(list());
    const int columns = Header_GetItemCount(ListView_GetHeader(list()));
    ASSERT_EQ(2, rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            wchar_t text[64] = {};
            ListView_GetItemText(list(), row, column, text, 64);
            RECT label{};
            ListView_GetSubItemRect(list(), row, column, LVIR_LABEL, &label);
            EXPECT_GE(label.right - label.left, ListView_GetStringWidth(list(), text) + 4)
                << "row " << row << " column " << column << ": " << text;
        }
    }
    const int dpi = win::ScreenPixelsPerInch();
    kmtest::SaveScreenshot(dlg.hwnd(), L"status-window-" + std::to_wstring(dpi) + L"dpi");
    std::printf("status window at %d DPI\n", dpi);  // the run at 144 DPI expects this
}

TEST_F(DriveMonitorTest, ColoursOnThisDisplay) {
    HDC screen = ::GetDC(nullptr);
    const int bits = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
    ::ReleaseDC(nullptr, screen);
    std::printf("display of %d bits per pixel\n", bits);
    ASSERT_TRUE(create());
    ExpectColours(*dialog_, bits);
}

// The stand-in backup application installed as the agent finds one: App
// Paths entry with its folder, PCONFIG.DCF naming its window class.
class InstalledStandin {
public:
    explicit InstalledStandin(const std::string& folder) {
        folder_ = folder + "standin";
        ::CreateDirectoryA(folder_.c_str(), nullptr);
        const std::string exe = folder_ + "\\standin.exe";
        EXPECT_TRUE(::CopyFileA(g_standin.c_str(), exe.c_str(), FALSE)) << g_standin;
        std::string config = "[All]\r\nClass Name=KeepmarkStandinBackup\r\nName=Stand-in Backup\r\n";
        ConfigCipher().encodeBlock(reinterpret_cast<std::uint8_t*>(&config[0]), config.size());
        traytest::WriteFile(folder_ + "\\pconfig.dcf", config);
        win::RegKey key;
        EXPECT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                                   key.put(), nullptr));
        ::RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(exe.c_str()),
                         static_cast<DWORD>(exe.size() + 1));
        ::RegSetValueExA(key.get(), "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder_.c_str()),
                         static_cast<DWORD>(folder_.size() + 1));
    }
    ~InstalledStandin() { ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey); }

private:
    static constexpr const char* kKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\bwwin32.exe";
    std::string folder_;
};

// What the test sees while the agent's Start waits for the backup to end
// (its wait dispatches this thread's messages, the dialog's timer among them).
struct DuringBackup {
    PollCountingMonitor* monitor = nullptr;
    bool writesToE = true;
    int pollsWhenSeen = -1;
    bool closed = false;
};
DuringBackup* g_backup = nullptr;

void CALLBACK WhileBackupRuns(HWND, UINT, UINT_PTR, DWORD) {
    DuringBackup& b = *g_backup;
    HWND window = ::FindWindowA("KeepmarkStandinBackup", nullptr);
    if (b.closed || !window) return;
    // Once a poll has come while the application runs, the backup "writes"
    // a new file to E: and ends.
    if (!b.monitor->agentActive()) return;
    if (b.pollsWhenSeen < 0) b.pollsWhenSeen = b.monitor->polls;
    if (b.monitor->polls <= b.pollsWhenSeen) return;
    if (b.writesToE) MakeFile("E:\\backed-up-while-running.txt", 100);
    ::PostMessageA(window, WM_CLOSE, 0, 0);
    b.closed = true;
}

// Clicks "Start backup"; returns when the application has ended (the agent
// waits for it), whether the test closed it while it ran.
bool StartBackupAndWait(HWND dialog, PollCountingMonitor* monitor, bool writesToE) {
    DuringBackup during;
    during.monitor = monitor;
    during.writesToE = writesToE;
    g_backup = &during;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, &WhileBackupRuns);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_BTN_START_BACKUP, BN_CLICKED), 0);
    ::KillTimer(nullptr, timer);
    g_backup = nullptr;
    return during.closed;
}

TEST_F(DriveMonitorTest, BackupButtonStartsTheApplicationAndARescanFollowsItsEnd) {
    ASSERT_FALSE(g_standin.empty());
    InstalledStandin standin(folder_);
    CMonitorDlg& dlg = open(0, 0, 0);
    scan();
    ASSERT_FALSE(monitor_->agentActive());
    EXPECT_EQ("Stand-in Backup", monitor_->agentName());
    const auto filesOnE = [&] {
        for (const kmtray::DriveInfo& d : monitor_->drives())
            if (d.letter == 'E') return d.filesTotal;
        return -1;
    };
    ASSERT_EQ(0, filesOnE());

    struct RemoveAdded {
        ~RemoveAdded() { ::DeleteFileA("E:\\backed-up-while-running.txt"); }
    } removeAdded;
    EXPECT_TRUE(StartBackupAndWait(dlg.hwnd(), monitor_.get(), true));
    EXPECT_FALSE(::FindWindowA("KeepmarkStandinBackup", nullptr));
    // No scan was asked for: the next poll sees the application gone and rescans.
    EXPECT_TRUE(kmtest::PumpUntil([&] { return filesOnE() == 1 && !monitor_->scanning(); }, 120000))
        << "files on E: " << filesOnE();
}

// An agent looks for its backup application once, when it is made: one
// without can never report it running, and the window does not poll it.
TEST_F(DriveMonitorTest, OnlyAnAgentWithAnApplicationIsPolled) {
    ASSERT_FALSE(g_standin.empty());
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "application installed" : "no application");
        std::unique_ptr<InstalledStandin> standin(installed ? new InstalledStandin(folder_) : nullptr);
        CMonitorDlg& dlg = open(0, 0, 0);
        scan();
        monitor_->disconnect();
        EXPECT_EQ(installed, monitor_->connect(dlg.hwnd()));
        EXPECT_EQ(installed ? "Stand-in Backup" : "", monitor_->agentName());
        scan();
    }
}

// The backup loop over the bench's archive emulation (tray_backup_loop runs
// this with it; elsewhere it is skipped): D: is over its threshold, "Start
// backup" starts the stand-in, which clears the archive bit of every file but
// readme.txt; the rescan after it shows D: under its threshold, and a file
// written afterwards counts as unprotected again.
TEST_F(DriveMonitorTest, BackupLoopClearsArchiveBitsAndAChangeCountsAgain) {
    if (!::GetModuleHandleA("kmarchemu.dll")) GTEST_SKIP() << "needs the archive emulation (tray_backup_loop)";
    ASSERT_FALSE(g_standin.empty());
    char state[MAX_PATH] = {};
    ASSERT_TRUE(::GetEnvironmentVariableA("KM_ARCHIVE_STATE", state, MAX_PATH));
    ::DeleteFileA(state);
    SetUpTestSuite();  // files newer than anything recorded
    InstalledStandin standin(folder_);
    ::SetEnvironmentVariableA("KM_STANDIN_BACKUP", "D:\\");
    ::SetEnvironmentVariableA("KM_STANDIN_KEEP", "readme.txt");
    struct Restore {
        const char* state;
        ~Restore() {
            ::SetEnvironmentVariableA("KM_STANDIN_BACKUP", nullptr);
            ::SetEnvironmentVariableA("KM_STANDIN_KEEP", nullptr);
            ::DeleteFileA(state);
        }
    } restore{state};

    CMonitorDlg& dlg = open(50, 0, 0);
    const auto d = [&] {
        for (const kmtray::DriveInfo& info : monitor_->drives())
            if (info.letter == 'D') return info;
        return kmtray::DriveInfo();
    };
    const auto expectDrive = [&](int protectedFiles, const char* percent, const char* protectedText,
                                 const char* unprotectedText, long graph, int icon) {
        EXPECT_EQ(3, d().filesTotal);
        EXPECT_EQ(protectedFiles, d().filesProtected);
        EXPECT_EQ((std::vector<std::vector<std::wstring>>{{L"(D:)", std::wstring(percent, percent + strlen(percent))},
                                                          {L"(E:)", L"0%"}}),
                  kmtest::ReadListViewRows(list(), 2));
        ListView_SetItemState(list(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        EXPECT_EQ(protectedText, ItemText(dlg.hwnd(), IDC_TEXT_PROTECTED));
        EXPECT_EQ(unprotectedText, ItemText(dlg.hwnd(), IDC_TEXT_UNPROTECTED));
        long shown = -1;
        EXPECT_HRESULT_SUCCEEDED(dlg.graph().host().getLong(1, &shown));
        EXPECT_EQ(graph, shown);
        EXPECT_EQ(icon, dialog_->trayIconId());
        EXPECT_EQ(icon == IDI_TRAY_WARNING, monitor_->thresholdExceeded());
        std::string report;
        EXPECT_TRUE(kmtest::ReadFileWhenWritten(kmtray::FindDriveReportFile(reports_, 'D'), report));
        return report;
    };
    scan();
    {
        SCOPED_TRACE("before the backup");
        expectDrive(0, "100%", "0 files", "3 files", 100, IDI_TRAY_WARNING);
    }

    // The next poll after the stand-in's end rescans.
    EXPECT_TRUE(StartBackupAndWait(dlg.hwnd(), monitor_.get(), false));
    EXPECT_TRUE(kmtest::PumpUntil([&] { return d().filesProtected == 2 && !monitor_->scanning(); }, 120000))
        << "protected files on D: " << d().filesProtected;
    {
        SCOPED_TRACE("after the backup");
        // 2 of 3 protected: the product rounds the protected share down.
        const std::string report = expectDrive(2, "34%", "2 files", "1 file", 34, IDI_TRAY_NORMAL);
        EXPECT_NE(std::string::npos, report.find("Files not backed up:      1 (34 %)")) << report;
    }

    MakeFile("D:\\Documents\\notes.txt", 2000);
    scan();
    {
        SCOPED_TRACE("after a file changed");
        const std::string report = expectDrive(1, "67%", "1 file", "2 files", 67, IDI_TRAY_WARNING);
        EXPECT_NE(std::string::npos, report.find("Files not backed up:      2 (67 %)")) << report;
    }
}

// The engine side against a view without windows: what it asks of the
// status window is all there is to see.
class RecordingView : public IMonitorView {
public:
    struct App : ITrayApp {
        TrayServices services_;
        std::string name_ = "Keepmark Test";
        HINSTANCE instance() const override { return nullptr; }
        HINSTANCE resources() const override { return nullptr; }
        const std::string& name() const override { return name_; }
        const TrayServices& services() const override { return services_; }
        int messageBox(UINT, UINT, const char*, HWND) const override { return IDOK; }
        std::string loadString(UINT id, const char*) const override { return "text " + std::to_string(id); }
        void restartWindows() const override {}
    } app_;
    bool ready = false, animationShown = false;
    int plays = 0;
    std::vector<std::string> captions;

    const ITrayApp& app() const override { return app_; }
    HWND window() const override { return nullptr; }
    bool visible() const override { return ready; }
    void open() override {}
    int showMessage(const std::string&, UINT) override { return IDOK; }
    bool trayIconHidden() const override { return true; }
    void setTrayIcon(int) override {}
    void setTrayTip(const std::string&) override {}
    bool readyForAnimation() const override { return ready; }
    bool scanAnimationShown() const override { return animationShown; }
    void playScanAnimation() override { ++plays, animationShown = true; }
    void stopScanAnimation() override { animationShown = false; }
    void setScanCaption(const std::string& caption) override { captions.push_back(caption); }
    void setDriveColumns(const std::vector<std::string>&) override {}
    void clearDriveRows() override {}
    void addDriveRow(const std::vector<std::string>&, int) override {}
    void selectFirstDriveRow() override {}
    int driveRowRecord(int) const override { return -1; }
    int selectedDriveRow() const override { return -1; }
    void showDriveDetails(const DriveDetails*) override {}
};

// The animation starts with the first progress once the window is shown and
// settled (a hidden window plays none), once; the scan button's cancel stops it.
TEST(DriveMonitorView, ScanAnimationWaitsForTheWindowAndEndsWithTheCancel) {
    CDriveMonitor monitor;
    RecordingView view;
    monitor.attachView(&view);
    LRESULT result = 0;
    const auto progress = [&] { monitor.handleMessage(WM_TRAY_PROGRESS, 10, 0, &result); };
    progress();
    EXPECT_EQ(0, view.plays);
    view.ready = true;
    progress();
    progress();
    EXPECT_EQ(1, view.plays);
    ASSERT_TRUE(monitor.handleCommand(IDC_BTN_SCAN, BN_CLICKED));  // starts a scan (no engine: none runs)
    ASSERT_TRUE(monitor.scanning());
    ASSERT_TRUE(monitor.handleCommand(IDC_BTN_SCAN, BN_CLICKED));  // and stops it
    EXPECT_FALSE(monitor.scanning());
    EXPECT_FALSE(view.animationShown);
    const std::vector<std::string> captions = {view.app_.loadString(IDS_SCAN_STOP, nullptr),
                                               view.app_.loadString(IDS_SCAN_AGAIN, nullptr)};
    EXPECT_EQ(captions, view.captions);
    monitor.attachView(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (traytest::RunAsRecorder(argc, argv)) return 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 5) {
        g_resources = argv[1];
        g_engine = argv[2];
        g_graph = argv[3];
        g_gifreel = argv[4];
        g_button = argv[5];
    }
    if (argc > 6) g_standin = argv[6];
    return RUN_ALL_TESTS();
}
