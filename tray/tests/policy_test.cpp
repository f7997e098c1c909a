// Group Policy over the stored settings, read where the programs read them.
// The policy key is one per machine: this test runs in a prefix of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "common/policy_table.h"
#include "common/product_config.h"
#include "raredaro.h"
#include "tests/support/scratch_tree.h"
#include "tests/support/win_test_support.h"
#include <commctrl.h>

#include "dialog_driving.h"
#include "external/trayr/trayr_ids.h"
#include "tray/banner_cfg.h"
#include "tray/configure_dlg.h"
#include "tray/options_dlg.h"
#include "tray/core/command_line.h"
#include "tray/proxy_settings.h"
#include "tray/registry_launch_store.h"
#include "tray/settings.h"
#include "tray_test_support.h"
#include "win32/com_ptr.h"
#include "win32/diagnostic_log.h"

using namespace kmtray;
using namespace kmtray::traytest;

namespace {

std::string g_raredaro;   // argv[1]
std::string g_resources;  // argv[2]: trayrENU.dll

// The result is ignored, so a key that is already gone does not fail a test.
void RemovePolicyKey() { ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, policy::kKeyPath); }

// Creates the key if needed and writes data's bytes exactly as given, so a case can store a value
// of the wrong type or size.
void SetPolicy(const char* name, DWORD type, const std::string& data) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, policy::kKeyPath, 0, nullptr, 0, KEY_SET_VALUE,
                                               nullptr, &key, nullptr));
    ::RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    ::RegCloseKey(key);
}

// The four bytes of v in memory order, which is the layout of REG_DWORD data on Windows.
std::string Dword(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// Keeps the terminating zero, as REG_SZ data includes it.
std::string Sz(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

// Shares read, write and delete access so the log can be read while the log object still holds the
// file open. Returns an empty string when the file is missing.
std::string ReadAll(const std::string& path) {
    std::string text;
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    ::CloseHandle(file);
    return text;
}

// Each test starts with no policy key, a fresh settings key and an empty log. The stored baseline
// is banner.ini's update delay 5, interval 120 and address, a proxy stored.example:81 that is not
// in use, and LaunchMode 1; the cases compare their reads against these values.
class PolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemovePolicyKey();
        traytest::ResetSettingsKey();
        ::DeleteFileA(logPath_.c_str());
        // Routes the module's log lines to log_; TearDown removes it again before log_ is
        // destroyed.
        win::InstallModuleLog(&log_);
        traytest::WriteFile(folder_ + "banner.ini",
                            "[All]\r\nBannerDate=1/1/2020\r\nUpdateUrl=http://stored.example/u\r\n"
                            "CheckUpdateDelay=5\r\nCheckUpdateInterval=120\r\n");
        ASSERT_TRUE(WriteProxySettings(false, false, "stored.example", "81", "", ""));
        ASSERT_TRUE(settings::WriteInt("LaunchMode", 1));
    }
    void TearDown() override {
        win::InstallModuleLog(nullptr);
        RemovePolicyKey();
        traytest::RemoveSettingsKey();
    }
    std::string logText() { return ReadAll(logPath_); }

    // These members depend on one another in declaration order: folder_ and logPath_ are built
    // from scratch_, and log_ from logPath_, so the order must be kept.
    kmtest::ScratchTree scratch_{"policy"};
    const std::string folder_ = scratch_.path() + "\\";
    const std::string logPath_ = scratch_.path() + "\\policy-test.log";
    win::DiagnosticLog log_{logPath_};
};

// What kmtray's reads give, each as text ("none" when the read fails).
std::string LaunchModeSetting() {
    int v = 0;
    return settings::ReadInt("LaunchMode", &v) ? std::to_string(v) : "none";
}
// Gives 0 when the configuration has no such key, since that is the default passed to getInt.
std::string ConfigInt(const char* key) { return std::to_string(ProductConfig::instance().getInt(key, 0)); }
// The cases expect "none" whenever the settings put no proxy in use.
std::string Proxy() {
    OVHTTPProxySettings s;
    return ReadProxySettings(s) ? std::string(s.proxyAddress.c_str()) + ":" + std::to_string(s.proxyPort) : "none";
}

struct Case {
    const char* policy;
    DWORD type;
    std::string data;
    std::string expected;  // what the read gives with this policy value
};

TEST_F(PolicyTest, EachPolicyWinsOverItsStoredSettingAndABadValueLeavesItWithALogLine) {
    CBannerCfg banners(folder_);
    const std::map<std::string, std::function<std::string()>> reads = {
        {"LaunchMode", LaunchModeSetting},
        {"HideTrayIcon", [] { return ConfigInt("HideTrayIcon"); }},
        {"HideConfigureMenu", [] { return ConfigInt("HideConfigureMenu"); }},
        {"CheckUpdates",
         [&] {
             int v = -1;
             return banners.updateDelay(&v) ? std::to_string(v) : "none";
         }},
        {"CheckUpdateInterval",
         [&] {
             int v = -1;
             return banners.updateInterval(&v) ? std::to_string(v) : "none";
         }},
        {"UpdateUrl",
         [&] {
             std::string v;
             return banners.updateAddress(&v) ? v : "none";
         }},
        {"UseProxy", Proxy},
        {"ProxyAddr", Proxy},
        {"ProxyPort", Proxy},
    };
    // Stored: mode 1, no product configuration, banner.ini's delay 5, interval
    // 120 and address, a proxy stored.example:81 that is not in use.
    const Case cases[] = {
        {"LaunchMode", REG_DWORD, Dword(3), "3"},
        {"LaunchMode", REG_DWORD, Dword(0), "0"},
        {"LaunchMode", REG_DWORD, Dword(2), "1"},           // a postponement cannot be fixed
        {"LaunchMode", REG_BINARY, std::string("\3\0\0\0", 4), "1"},  // the stored setting's own type
        {"LaunchMode", REG_SZ, Sz("3"), "1"},
        {"HideTrayIcon", REG_DWORD, Dword(1), "1"},
        {"HideTrayIcon", REG_DWORD, Dword(5), "0"},
        {"HideConfigureMenu", REG_DWORD, Dword(1), "1"},
        {"CheckUpdates", REG_DWORD, Dword(0), "none"},
        {"CheckUpdates", REG_DWORD, Dword(1), "5"},
        {"CheckUpdateInterval", REG_DWORD, Dword(1440), "1440"},
        {"CheckUpdateInterval", REG_DWORD, Dword(0), "120"},  // 0 would be "never": off is CheckUpdates
        {"CheckUpdateInterval", REG_QWORD, std::string(8, '\x10'), "120"},
        {"UpdateUrl", REG_SZ, Sz("http://policy.example/servlet"), "http://policy.example/servlet"},
        {"UpdateUrl", REG_SZ, Sz("file://c:/evil"), "http://stored.example/u"},
        {"UpdateUrl", REG_EXPAND_SZ, Sz("http://policy.example/x"), "http://stored.example/u"},
        {"UpdateUrl", REG_SZ, Sz("http://" + std::string(300, 'a')), "http://stored.example/u"},
        {"UseProxy", REG_DWORD, Dword(1), "stored.example:81"},
        {"UseProxy", REG_DWORD, Dword(0xFFFFFFFFu), "none"},
        {"ProxyAddr", REG_SZ, Sz("policy.example"), "none"},  // still not in use
        {"ProxyPort", REG_DWORD, Dword(70000), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.policy) + " = " + std::to_string(c.data.size()) + " bytes of type " +
                     std::to_string(c.type));
        RemovePolicyKey();
        SetPolicy(c.policy, c.type, c.data);
        EXPECT_EQ(c.expected, reads.at(c.policy)());
        // Finds the case's row in the policy table, and judges the value with the table's own
        // checks, but only for a DWORD on a number row or a string on a text row. Every other
        // combination of types counts as invalid and must produce a log line.
        const policy::Row* row = nullptr;
        for (std::size_t i = 0; i < policy::RowCount(); ++i)
            if (std::string(policy::Rows()[i].name) == c.policy) row = &policy::Rows()[i];
        ASSERT_TRUE(row);
        bool valid = false;
        if (c.type == REG_DWORD && row->type == policy::Type::Number) {
            DWORD v = 0;
            std::memcpy(&v, c.data.data(), 4);
            valid = policy::CheckNumber(*row, v) == policy::Verdict::Valid;
        } else if (c.type == REG_SZ && row->type == policy::Type::Text) {
            // Drops the terminating zero that Sz added.
            valid = policy::CheckText(*row, c.data.substr(0, c.data.size() - 1)) == policy::Verdict::Valid;
        }
        // Each case expects a line naming the policy exactly when the value is invalid; the log is
        // deleted after each case so lines cannot carry over to the next.
        const bool logged = logText().find(std::string("policy value \"") + c.policy + "\"") != std::string::npos;
        EXPECT_EQ(!valid, logged) << logText();
        ::DeleteFileA(logPath_.c_str());
    }
    // The proxy fixed whole by policy, with nothing of it stored in use.
    RemovePolicyKey();
    // Together the three policies make a complete proxy, even though the stored proxy is not in
    // use.
    SetPolicy("UseProxy", REG_DWORD, Dword(1));
    SetPolicy("ProxyAddr", REG_SZ, Sz("policy.example"));
    SetPolicy("ProxyPort", REG_DWORD, Dword(3128));
    EXPECT_EQ("policy.example:3128", Proxy());
}

// What install properties wrote to the settings wins over banner.ini, and a
// policy over both.
TEST_F(PolicyTest, InstalledUpdateSettingsWinOverBannerIniAndAPolicyOverThem) {
    // Values written to the settings key, as an install does, win over banner.ini: the address and
    // an interval of 720 stored as REG_DWORD. A stored CheckUpdates of 0 makes the delay read fail
    // and the interval read 0. A CheckUpdates policy of 1 then turns the checks back on, with
    // banner.ini's delay 5, the installed interval 720 and the policy's address.
    CBannerCfg banners(folder_);
    ASSERT_TRUE(settings::WriteString("UpdateUrl", "http://installed.example/u"));
    const DWORD interval = 720, off = 0;
    traytest::SetRaw("CheckUpdateInterval", REG_DWORD, &interval, sizeof interval);
    std::string url;
    int n = -1;
    ASSERT_TRUE(banners.updateAddress(&url));
    EXPECT_EQ("http://installed.example/u", url);
    ASSERT_TRUE(banners.updateInterval(&n));
    EXPECT_EQ(720, n);
    traytest::SetRaw("CheckUpdates", REG_DWORD, &off, sizeof off);
    EXPECT_FALSE(banners.updateDelay(&n));
    ASSERT_TRUE(banners.updateInterval(&n));
    EXPECT_EQ(0, n);

    SetPolicy("CheckUpdates", REG_DWORD, Dword(1));
    SetPolicy("UpdateUrl", REG_SZ, Sz("http://policy.example/u"));
    ASSERT_TRUE(banners.updateDelay(&n));
    EXPECT_EQ(5, n);
    ASSERT_TRUE(banners.updateInterval(&n));
    EXPECT_EQ(720, n);
    ASSERT_TRUE(banners.updateAddress(&url));
    EXPECT_EQ("http://policy.example/u", url);
}

// A LaunchMode policy of 0 gives mode 0 without calling the question callback, and stores no
// LaunchMode. In the second part, a RemindDays policy of 20 wins over the 7 days given with the
// override; lround absorbs the time passed since the date was written.
TEST_F(PolicyTest, AFixedLaunchModeIsTakenWithoutAQuestionAndTheReminderDaysWinOverTheOverride) {
    RemovePolicyKey();
    settings::DeleteValue("LaunchMode");
    bool asked = false;
    RegistryLaunchDecision decision([&] {
        asked = true;
        return 1;
    });
    SetPolicy("LaunchMode", REG_DWORD, Dword(0));
    TrayOptions options;
    int mode = -1;
    ASSERT_TRUE(decision.decideLaunch(options, nullptr, &mode));
    EXPECT_EQ(0, mode);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(traytest::HasValue("LaunchMode"));  // nothing stored over the policy

    // An override postponing by 7 days ("/od=7"): the policy's 20 days win.
    RemovePolicyKey();
    SetPolicy("RemindDays", REG_DWORD, Dword(20));
    options = TrayOptions();
    options.launchOverrideGiven = true;
    options.launchOverride = 2;
    options.remindDays = 7;
    ASSERT_TRUE(decision.decideLaunch(options, nullptr, &mode));
    EXPECT_EQ(2, mode);
    double date = 0;
    ASSERT_TRUE(settings::ReadDate("LaunchDate", &date));
    EXPECT_EQ(20, std::lround(date - settings::NowDate()));
}

// The engine's settings as its getters give them (kmscan's reports read these).
struct EngineView {
    // Filled by the engine's getters; zone stays -1 unless GetSchedule sets it.
    USHORT mb = 0, percent = 0, files = 0, hours = 0, days = 0;
    int zone = -1;
};

// Creates the engine object in this process. A failure is recorded by the EXPECT and leaves the
// pointer empty, which the callers assert on.
win::ComPtr<IOKMStorageVolume> NewEngine() {
    win::ComPtr<IOKMStorageVolume> volumes;
    EXPECT_HRESULT_SUCCEEDED(::CoCreateInstance(CLSID_TriggerRaredaroWarning, nullptr, CLSCTX_INPROC_SERVER,
                                                IID_IOKMStorageVolume, volumes.putVoid()));
    return volumes;
}

// The getters' HRESULTs are not checked; a field a getter does not fill keeps its default.
EngineView Read(IOKMStorageVolume* volumes) {
    EngineView v;
    TScheduleZone zone{};
    volumes->GetMBThreshold(&v.mb);
    volumes->GetPercentFilesThreshold(&v.percent);
    volumes->GetFilesThreshold(&v.files);
    volumes->GetSchedule(&zone, &v.hours, &v.days);
    v.zone = static_cast<int>(zone);
    return v;
}

// The engine applies the threshold and schedule policies itself, and a
// setter never writes over a fixed setting.
TEST_F(PolicyTest, TheEngineTakesItsPoliciesAndKeepsTheStoredSettingsUnderThem) {
    // With no policy set, the setters store 10 MB, 15 %, 200 files and zone 11. Each engine object
    // lives in its own block, so it is released before the next one is created and before
    // CoUninitialize.
    ASSERT_TRUE(kmtest::RegisterServer(g_raredaro));
    ASSERT_HRESULT_SUCCEEDED(::CoInitialize(nullptr));
    {
        win::ComPtr<IOKMStorageVolume> volumes = NewEngine();
        ASSERT_TRUE(volumes);
        ASSERT_HRESULT_SUCCEEDED(volumes->SetMBThreshold(10));
        ASSERT_HRESULT_SUCCEEDED(volumes->SetPercentFilesThreshold(15));
        ASSERT_HRESULT_SUCCEEDED(volumes->SetFilesThreshold(200));
        ASSERT_HRESULT_SUCCEEDED(volumes->SetSchedule(static_cast<TScheduleZone>(11), 0, 0));
    }
    SetPolicy("MBThreshold", REG_DWORD, Dword(500));
    SetPolicy("PercentFilesThreshold", REG_DWORD, Dword(40));
    SetPolicy("ScheduleZone", REG_DWORD, Dword(9));
    SetPolicy("ScheduleHours", REG_DWORD, Dword(6));
    // Under the policies the engine reports MB 500, percent 40, zone 9 and 6 hours, while files
    // stays at the stored 200 because its policy has the wrong type.
    SetPolicy("FilesThreshold", REG_SZ, Sz("9"));  // wrong type: the stored 200 applies
    {
        win::ComPtr<IOKMStorageVolume> volumes = NewEngine();
        ASSERT_TRUE(volumes);
        EngineView v = Read(volumes.get());
        EXPECT_EQ(500, v.mb);
        EXPECT_EQ(40, v.percent);
        EXPECT_EQ(200, v.files);
        EXPECT_EQ(9, v.zone);
        EXPECT_EQ(6, v.hours);

        // A client sets all four: only what is not fixed changes.
        ASSERT_HRESULT_SUCCEEDED(volumes->SetMBThreshold(77));
        ASSERT_HRESULT_SUCCEEDED(volumes->SetFilesThreshold(300));
        ASSERT_HRESULT_SUCCEEDED(volumes->SetSchedule(static_cast<TScheduleZone>(10), 0, 3));
        v = Read(volumes.get());
        EXPECT_EQ(500, v.mb);
        EXPECT_EQ(300, v.files);
        EXPECT_EQ(9, v.zone);
        EXPECT_EQ(3, v.days);
    }
    // Without the policy the stored settings are back, as the user left them.
    RemovePolicyKey();
    {
        win::ComPtr<IOKMStorageVolume> volumes = NewEngine();
        ASSERT_TRUE(volumes);
        const EngineView v = Read(volumes.get());
        // Zone 11 returns, not the 10 passed while the zone was fixed, and the 3 days set under
        // the policy remain.
        EXPECT_EQ(10, v.mb);
        EXPECT_EQ(15, v.percent);
        EXPECT_EQ(11, v.zone);
        EXPECT_EQ(3, v.days);
    }
    ::CoUninitialize();
    // raredaro.dll has no log of kmtray's: it writes its own.
    const std::string engineLog = ReadAll(win::UserLogFolder() + "\\raredaro.log");
    // The engine's log in the user log folder must name the policy value of the wrong type.
    EXPECT_NE(std::string::npos, engineLog.find("policy value \"FilesThreshold\" (REG_SZ"))
        << win::UserLogFolder() << ": " << engineLog;
}

// A dialog's settings that a policy fixes are shown greyed with a line that
// says why, and OK leaves them as stored.
TEST_F(PolicyTest, OptionsGreyWhatPolicyFixesAndOkLeavesItAlone) {
    HMODULE resources = ::LoadLibraryA(g_resources.c_str());
    ASSERT_NE(nullptr, resources) << g_resources;
    SetPolicy("MBThreshold", REG_DWORD, Dword(500));
    SetPolicy("ScheduleZone", REG_DWORD, Dword(9));
    SetPolicy("ScheduleHours", REG_DWORD, Dword(6));
    // The fake volume gives the values the engine would report under these policies: MB 500, and
    // the hours schedule with 6 hours.
    FakeVolume volume;  // as the engine gives them: the policy's values where it fixes them
    volume.value[0] = 15, volume.value[1] = 500, volume.value[2] = 0;
    volume.zone = SZScheduledHours, volume.hours = 6;
    COptionsDlg dialog(&volume);
    std::vector<std::string> faults;
    Driven([&] { return dialog.show(resources, nullptr); },
           [&](HWND d) {
               // With MB, zone and hours fixed, the MB controls and every schedule control are
               // disabled, while the percent and files controls stay enabled.
               for (int id : {IDC_OPT_MB_CHECK, IDC_OPT_MB_EDIT, IDC_OPT_MB_SPIN, IDC_OPT_AT_STARTUP,
                              IDC_OPT_EVERY_HOURS, IDC_OPT_EVERY_DAYS, IDC_OPT_HOURS_EDIT, IDC_OPT_DAYS_EDIT})
                   EXPECT_FALSE(Enabled(d, id)) << id;
               for (int id : {IDC_OPT_PERCENT_CHECK, IDC_OPT_PERCENT_EDIT, IDC_OPT_FILES_CHECK})
                   EXPECT_TRUE(Enabled(d, id)) << id;
               EXPECT_TRUE(Checked(d, IDC_OPT_MB_CHECK));
               EXPECT_EQ("500", Text(d, IDC_OPT_MB_EDIT));
               EXPECT_TRUE(Checked(d, IDC_OPT_EVERY_HOURS));
               EXPECT_EQ("Some settings are managed by your system administrator.", Text(d, IDC_ADMIN_NOTE));
               faults = kmtest::LayoutFaults(d);
               kmtest::SaveScreenshot(d, L"options-two-policies");
               Press(d, IDC_OPT_FILES_CHECK);  // a setting the policy leaves alone still changes
               Close(d, IDOK);
           });
    EXPECT_EQ(std::vector<std::string>{}, faults);
    // On OK only the settings that are not fixed reach the volume: the unchanged percent and the
    // newly checked files setting, with no MB or schedule call.
    EXPECT_EQ((std::vector<std::string>{"percent 15", "files 1"}), volume.calls);
    ::FreeLibrary(resources);
}

// A LaunchMode policy of 0 checks the updates-only radio and disables all three choices. The
// policy's proxy address is shown and stays disabled after the user turns the proxy on, while the
// port stays editable.
TEST_F(PolicyTest, ConfigureGreysAFixedModeAndAddressAndOkStoresNeither) {
    HMODULE resources = ::LoadLibraryA(g_resources.c_str());
    ASSERT_NE(nullptr, resources) << g_resources;
    SetPolicy("LaunchMode", REG_DWORD, Dword(0));
    SetPolicy("ProxyAddr", REG_SZ, Sz("policy.example"));
    int mode = -1;
    CConfigureDlg dialog(&mode);
    std::vector<std::string> faults;
    Driven([&] { return dialog.show(resources, nullptr); },
           [&](HWND d) {
               EXPECT_TRUE(Checked(d, IDC_CFG_UPDATES_ONLY));
               for (int id : {IDC_CFG_UPDATES_ONLY, IDC_CFG_MONITOR, IDC_CFG_NEVER}) EXPECT_FALSE(Enabled(d, id));
               EXPECT_EQ("policy.example", Text(d, IDC_CFG_PROXY_ADDR));
               Press(d, IDC_CFG_USE_PROXY);  // the user turns the proxy on: the address stays fixed
               EXPECT_FALSE(Enabled(d, IDC_CFG_PROXY_ADDR));
               EXPECT_TRUE(Enabled(d, IDC_CFG_PROXY_PORT));
               ::SetDlgItemTextA(d, IDC_CFG_PROXY_PORT, "8080");
               EXPECT_NE("", Text(d, IDC_ADMIN_NOTE));
               faults = kmtest::LayoutFaults(d);
               Close(d, IDOK);
           });
    EXPECT_EQ(std::vector<std::string>{}, faults);
    // After OK the mode is still -1, the stored LaunchMode is still 1 and the stored address is
    // still stored.example, while the port and the use-proxy choice, which no policy fixes, are
    // stored.
    EXPECT_EQ(-1, mode);  // no new mode for the tray dialog to act on
    RemovePolicyKey();
    int stored = 0;
    ASSERT_TRUE(settings::ReadInt("LaunchMode", &stored));
    EXPECT_EQ(1, stored);
    settings::ProxySettings proxy;
    ASSERT_TRUE(proxy::ReadStoredProxyValues(&proxy));
    EXPECT_EQ("stored.example", proxy.address);
    EXPECT_EQ("8080", proxy.port);
    EXPECT_TRUE(proxy.useProxy);
    ::FreeLibrary(resources);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The comma operator assigns both paths: the engine's server module first, then the resource
    // module.
    if (argc > 2) g_raredaro = argv[1], g_resources = argv[2];
    // Registers the common control classes once for all the dialog tests in this program.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
}
