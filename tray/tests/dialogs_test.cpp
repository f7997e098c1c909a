// The options, configure, About and region dialogs in process, on the real
// resource module, under Xvfb; each is driven from inside its own modal loop.
#include <gtest/gtest.h>
#include <commctrl.h>
#include <oleauto.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/config_cipher.h"
#include "common/product_config.h"
#include "external/trayr/trayr_ids.h"
#include "tray/about_dlg.h"
#include "tray/configure_dlg.h"
#include "tray/options_dlg.h"
#include "tray/proxy_settings.h"
#include "tray/region_dlg.h"
#include "tray/settings.h"
#include "tray/tray_app.h"
#include "tray_fakes.h"
#include "tray_test_support.h"

using namespace kmtray;

namespace {

// Runs drive(dialog) once the modal dialog of this thread shows, from a
// thread timer that the dialog's own loop dispatches. drive ends the dialog.
std::function<void(HWND)> g_drive;

// Enumeration callback: the first visible "#32770" window ends the walk and is written through
// out, while TRUE keeps looking.
BOOL CALLBACK FindDialog(HWND hwnd, LPARAM out) {
    char cls[16] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0 && ::IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Null until the modal dialog of this thread is visible.
HWND ThisThreadDialog() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Runs from the modal loop every 30 ms. Killing the timer and taking g_drive before calling it
// keeps drive from running twice, and UpdateWindow paints the controls first.
void CALLBACK DriveTick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ThisThreadDialog();
    if (!dialog) return;
    ::KillTimer(nullptr, id);
    std::function<void(HWND)> drive;
    drive.swap(g_drive);
    ::UpdateWindow(dialog);
    drive(dialog);
}

// Returns what show returns, normally the id that drive posted through Close. The timer and
// g_drive are cleared afterwards, so a dialog that never showed leaves nothing behind for the next
// run.
INT_PTR Driven(const std::function<INT_PTR()>& show, const std::function<void(HWND)>& drive) {
    g_drive = drive;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, DriveTick);
    const INT_PTR result = show();
    ::KillTimer(nullptr, timer);
    g_drive = nullptr;
    return result;
}

// Sends a button click, and the tests check the dialog's reaction, such as an edit being enabled,
// on the very next line.
void Press(HWND dialog, int id) { ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
// Posts WM_COMMAND with the id, which ends the dialog after drive returns, as if that button had
// been pressed.
void Close(HWND dialog, int id) { ::PostMessageA(dialog, WM_COMMAND, id, 0); }
bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE; }
// Reads at most 511 characters. The zeroed buffer makes a failed read an empty string.
std::string Text(HWND window) {
    char buffer[512] = {};
    ::GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}
std::string Text(HWND dialog, int id) { return Text(::GetDlgItem(dialog, id)); }

// The engine's settings as the options dialog sees them.
class FakeVolume : public IOKMStorageVolume {
public:
    unsigned short value[3] = {};  // percent, megabytes, files
    // Fails every getter, as an engine that cannot be read would.
    bool getterFails = false;
    // Initial schedule reported by GetSchedule; the setters do not change it.
    TScheduleZone zone = SZStartup;
    unsigned short hours = 0, days = 0;
    std::vector<std::string> calls;  // the setters, in order

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IOKMStorageVolume) return *out = nullptr, E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    // Constant counts, since the test owns the object on its stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetVolume(BSTR, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Raredaro(BSTR, BSTR*, unsigned char*, long*, long*, long*, TNumberType*, long*,
                                       TNumberType*) override {
        return E_NOTIMPL;
    }
    // Logs the zone as its number, so in the expectations below 9 goes with the hours zone, 10
    // with days and 11 with start-up.
    HRESULT STDMETHODCALLTYPE SetSchedule(TScheduleZone z, unsigned short h, unsigned short d) override {
        calls.push_back("schedule " + std::to_string(z) + " " + std::to_string(h) + " " + std::to_string(d));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPercentFilesThreshold(unsigned short v) override { return set("percent", 0, v); }
    HRESULT STDMETHODCALLTYPE SetMBThreshold(unsigned short v) override { return set("mb", 1, v); }
    HRESULT STDMETHODCALLTYPE SetFilesThreshold(unsigned short v) override { return set("files", 2, v); }
    HRESULT STDMETHODCALLTYPE GetPercentFilesThreshold(unsigned short* v) override { return get(0, v); }
    HRESULT STDMETHODCALLTYPE GetMBThreshold(unsigned short* v) override { return get(1, v); }
    HRESULT STDMETHODCALLTYPE GetFilesThreshold(unsigned short* v) override { return get(2, v); }
    HRESULT STDMETHODCALLTYPE GetSchedule(TScheduleZone* z, unsigned short* h, unsigned short* d) override {
        if (getterFails) return E_FAIL;
        *z = zone, *h = hours, *d = days;
        return S_OK;
    }

private:
    // Updates value[i] and logs "<name> <value>", such as "mb 32767".
    HRESULT set(const char* what, int i, unsigned short v) {
        value[i] = v;
        calls.push_back(std::string(what) + " " + std::to_string(v));
        return S_OK;
    }
    // Reads the same slot the matching setter wrote, unless getterFails is set.
    HRESULT get(int i, unsigned short* v) {
        if (getterFails) return E_FAIL;
        *v = value[i];
        return S_OK;
    }
};

// Each test starts from the tray fixture's state, with the region dialog's remembered bias
// forgotten. biasSource is replaced by a lambda returning g_bias, so a test sets the time zone by
// assigning g_bias.
class DialogsTest : public traytest::TrayFixture {
protected:
    void SetUp() override {
        TrayFixture::SetUp();
        CRegionDlg::ForgetSeenBias();
        CRegionDlg::biasSource = [] { return g_bias; };
    }

    // Time zone bias in minutes; as the tests use it, 300 is UTC-5 and -540 is UTC+9.
    static long g_bias;
};
long DialogsTest::g_bias = 0;

// --- options ---------------------------------------------------------------------

TEST_F(DialogsTest, OptionsShowTheEngineSettingsAndHandThemBackInOrder) {
    // One dialog run per row: the engine's starting values, an optional change made in the dialog,
    // then the setter calls expected after OK, in order.
    struct Case {
        const char* what;
        unsigned short percent, mb, files;
        TScheduleZone zone;
        unsigned short hours, days;
        bool getterFails;
        std::function<void(HWND)> change;
        std::vector<std::string> calls;
    } cases[] = {
        {"unchanged, every 6 hours", 30, 0, 0, SZScheduledHours, 6, 0, false, nullptr,
         {"percent 30", "mb 0", "files 0", "schedule 9 6 0"}},
        {"all thresholds cleared", 10, 20, 30, SZScheduledDays, 0, 7, false,
         [](HWND d) {
             // Each press unchecks a threshold that was on, which disables its edit. A cleared
             // threshold is then sent as 0.
             Press(d, IDC_OPT_PERCENT_CHECK), Press(d, IDC_OPT_MB_CHECK), Press(d, IDC_OPT_FILES_CHECK);
             EXPECT_FALSE(Enabled(d, IDC_OPT_PERCENT_EDIT));
             EXPECT_FALSE(Enabled(d, IDC_OPT_FILES_EDIT));
         },
         {"percent 0", "mb 0", "files 0", "schedule 10 0 7"}},
        {"32767 megabytes, percent 100, every 14 days", 0, 0, 0, SZStartup, 0, 0, false,
         [](HWND d) {
             Press(d, IDC_OPT_MB_CHECK);
             EXPECT_TRUE(Enabled(d, IDC_OPT_MB_EDIT));
             ::SetDlgItemTextA(d, IDC_OPT_MB_EDIT, "32767");
             Press(d, IDC_OPT_PERCENT_CHECK);
             ::SetDlgItemTextA(d, IDC_OPT_PERCENT_EDIT, "100");
             Press(d, IDC_OPT_EVERY_DAYS);
             EXPECT_TRUE(Enabled(d, IDC_OPT_DAYS_EDIT));
             EXPECT_FALSE(Enabled(d, IDC_OPT_HOURS_EDIT));
             ::SetDlgItemTextA(d, IDC_OPT_DAYS_EDIT, "14");
         },
         {"percent 100", "mb 32767", "files 0", "schedule 10 0 14"}},
        {"typed past the range, empty hours", 0, 0, 5, SZScheduledHours, 3, 0, false,
         [](HWND d) {
             ::SetDlgItemTextA(d, IDC_OPT_FILES_EDIT, "99999");
             ::SetDlgItemTextA(d, IDC_OPT_HOURS_EDIT, "");
         },
         {"percent 0", "mb 0", "files 32767", "schedule 9 1 0"}},
        {"back to start-up", 1, 1, 1, SZScheduledDays, 0, 3, false, [](HWND d) { Press(d, IDC_OPT_AT_STARTUP); },
         {"percent 1", "mb 1", "files 1", "schedule 11 0 0"}},
        // What could not be read is kept unless the user sets it.
        {"engine unreadable", 0, 0, 0, SZStartup, 0, 0, true,
         [](HWND d) {
             // With the getters failing, no schedule radio is checked and the percent edit shows
             // 1. OK without changes then sends nothing at all.
             EXPECT_FALSE(Checked(d, IDC_OPT_AT_STARTUP) || Checked(d, IDC_OPT_EVERY_HOURS) ||
                          Checked(d, IDC_OPT_EVERY_DAYS));
             EXPECT_EQ("1", Text(d, IDC_OPT_PERCENT_EDIT));
         },
         {}},
        {"engine unreadable, percent and hours set", 0, 0, 0, SZStartup, 0, 0, true,
         [](HWND d) {
             // Only what the user set goes back: percent and the schedule, while megabytes and
             // files stay unsent.
             Press(d, IDC_OPT_PERCENT_CHECK);
             ::SetDlgItemTextA(d, IDC_OPT_PERCENT_EDIT, "40");
             Press(d, IDC_OPT_EVERY_HOURS);
             ::SetDlgItemTextA(d, IDC_OPT_HOURS_EDIT, "5");
         },
         {"percent 40", "schedule 9 5 0"}},
    };
    // In the overflow row, 99999 files comes back as 32767 and an empty hours edit as 1, so typed
    // values are clamped before they reach the engine.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVolume volume;
        // The fake is filled before the dialog is shown, so the dialog finds these values when it
        // starts.
        volume.value[0] = c.percent, volume.value[1] = c.mb, volume.value[2] = c.files;
        volume.zone = c.zone, volume.hours = c.hours, volume.days = c.days;
        volume.getterFails = c.getterFails;
        COptionsDlg dialog(&volume);
        // resources_ is the fixture's resource module. drive checks the first state, applies the
        // row's change and posts IDOK.
        const INT_PTR result = Driven([&] { return dialog.show(resources_, nullptr); },
                                      [&](HWND d) {
                                          // The initial state is checked only when the engine was
                                          // readable. Each threshold's box and edit follow whether
                                          // its value is nonzero, and only the active schedule's
                                          // edit is enabled and filled.
                                          if (!c.getterFails) {
                                              EXPECT_EQ(c.percent != 0, Checked(d, IDC_OPT_PERCENT_CHECK));
                                              EXPECT_EQ(c.percent != 0, Enabled(d, IDC_OPT_PERCENT_EDIT));
                                              EXPECT_EQ(c.mb != 0, Enabled(d, IDC_OPT_MB_EDIT));
                                              EXPECT_EQ(c.zone == SZScheduledHours, Enabled(d, IDC_OPT_HOURS_EDIT));
                                              EXPECT_EQ(c.zone == SZScheduledDays, Enabled(d, IDC_OPT_DAYS_EDIT));
                                              if (c.zone == SZScheduledHours) {
                                                  EXPECT_EQ(std::to_string(c.hours), Text(d, IDC_OPT_HOURS_EDIT));
                                              }
                                          }
                                          if (c.change) c.change(d);
                                          Close(d, IDOK);
                                      });
        EXPECT_EQ(IDOK, result);
        // The calls must match in content and order: percent, megabytes, files, then schedule.
        EXPECT_EQ(c.calls, volume.calls);
    }
}

// Cancel after a change must leave the call log empty.
TEST_F(DialogsTest, OptionsCancelLeavesTheEngineAlone) {
    FakeVolume volume;
    volume.value[0] = 50;
    COptionsDlg dialog(&volume);
    Driven([&] { return dialog.show(resources_, nullptr); },
           [&](HWND d) {
               Press(d, IDC_OPT_PERCENT_CHECK);
               Close(d, IDCANCEL);
           });
    EXPECT_TRUE(volume.calls.empty());
}

// --- configure ---------------------------------------------------------------------

TEST_F(DialogsTest, ConfigureShowsAndStoresModeAndProxy) {
    // stored* is what the registry holds before the run, and check inspects the dialog and may
    // change it. modeBack and the remaining fields are what OK must leave in the mode variable,
    // LaunchMode and the proxy values.
    struct Case {
        const char* what;
        bool storeLaunch;
        int storedMode;
        bool storeProxy, storedLogin;
        std::function<void(HWND)> check;
        int modeBack;
        bool useProxy, useLogin;
        const char *address, *port, *user, *password;
    } cases[] = {
        {"nothing stored", false, 0, false, false,
         [](HWND d) {
             EXPECT_TRUE(Checked(d, IDC_CFG_UPDATES_ONLY));
             for (int id : {IDC_CFG_PROXY_ADDR, IDC_CFG_PROXY_PORT, IDC_CFG_PROXY_LOGIN, IDC_CFG_PROXY_USER,
                            IDC_CFG_PROXY_PASSWORD, IDC_CFG_ADDR_LABEL, IDC_CFG_PORT_LABEL, IDC_CFG_USER_LABEL,
                            IDC_CFG_PASSWORD_LABEL})
                 EXPECT_FALSE(Enabled(d, id)) << id;
         },
         0, false, false, "", "", "", ""},
        {"stored login", true, 1, true, true,
         [](HWND d) {
             EXPECT_TRUE(Checked(d, IDC_CFG_MONITOR));
             EXPECT_TRUE(Checked(d, IDC_CFG_USE_PROXY));
             EXPECT_TRUE(Checked(d, IDC_CFG_PROXY_LOGIN));
             for (int id : {IDC_CFG_PROXY_LOGIN, IDC_CFG_PROXY_USER, IDC_CFG_PROXY_PASSWORD, IDC_CFG_USER_LABEL,
                            IDC_CFG_PASSWORD_LABEL, IDC_CFG_ADDR_LABEL})
                 EXPECT_TRUE(Enabled(d, id)) << id;
             EXPECT_EQ("proxy.example", Text(d, IDC_CFG_PROXY_ADDR));
             EXPECT_EQ("Password", Text(d, IDC_CFG_PROXY_PASSWORD));
         },
         1, true, true, "proxy.example", "8080", "alice", "Password"},
        {"proxy without login, mode 3", true, 1, true, false,
         [](HWND d) {
             // Without a stored login the login box is enabled but the user edit is not; NEVER
             // then yields mode 3.
             EXPECT_TRUE(Enabled(d, IDC_CFG_PROXY_LOGIN));
             EXPECT_FALSE(Enabled(d, IDC_CFG_PROXY_USER));
             Press(d, IDC_CFG_NEVER);
         },
         3, true, false, "proxy.example", "8080", "", ""},
        {"port 12a, login turned on, then the proxy off", false, 0, false, false,
         [](HWND d) {
             // Turning the proxy on enables the port, but the user edit stays off until login is
             // checked.
             Press(d, IDC_CFG_USE_PROXY);
             EXPECT_TRUE(Enabled(d, IDC_CFG_PROXY_PORT));
             EXPECT_FALSE(Enabled(d, IDC_CFG_PROXY_USER));
             HWND port = ::GetDlgItem(d, IDC_CFG_PROXY_PORT);
             ::SetFocus(port);
             // Typed characters: the letter is refused, and the edit keeps 12 with the caret after
             // it.
             for (char ch : {'1', '2', 'a'}) ::SendMessageA(port, WM_CHAR, static_cast<WPARAM>(ch), 0);
             EXPECT_EQ("12", Text(port));
             DWORD start = 0, end = 0;
             ::SendMessageA(port, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
             EXPECT_EQ(2u, start);
             EXPECT_EQ(2u, end);
             ::SetDlgItemTextA(d, IDC_CFG_PROXY_ADDR, "10.0.0.1");
             Press(d, IDC_CFG_PROXY_LOGIN);
             EXPECT_TRUE(Enabled(d, IDC_CFG_PROXY_PASSWORD));
             ::SetDlgItemTextA(d, IDC_CFG_PROXY_USER, "bob");
             ::SetDlgItemTextA(d, IDC_CFG_PROXY_PASSWORD, std::string(63, 'z').c_str());
             // Turning the proxy off disables the login fields, and turning it back on restores
             // them, with the 63-character password kept whole.
             Press(d, IDC_CFG_USE_PROXY);
             EXPECT_FALSE(Enabled(d, IDC_CFG_PROXY_PASSWORD));
             EXPECT_FALSE(Enabled(d, IDC_CFG_PASSWORD_LABEL));
             Press(d, IDC_CFG_USE_PROXY);
             EXPECT_TRUE(Enabled(d, IDC_CFG_PROXY_PASSWORD));
             Press(d, IDC_CFG_MONITOR);
         },
         1, true, true, "10.0.0.1", "12", "bob", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts from an empty settings key, so no stored value leaks between rows.
        traytest::ResetSettingsKey();
        if (c.storeLaunch) {
            ASSERT_TRUE(settings::WriteInt("LaunchMode", c.storedMode));
        }
        if (c.storeProxy) {
            ASSERT_TRUE(WriteProxySettings(true, c.storedLogin, "proxy.example", "8080", "alice", "Password"));
        }
        // -1 shows whether the dialog wrote the mode at all.
        int mode = -1;
        CConfigureDlg dialog(&mode);
        const INT_PTR result = Driven([&] { return dialog.show(resources_, nullptr); },
                                      [&](HWND d) {
                                          c.check(d);
                                          Close(d, IDOK);
                                      });
        EXPECT_EQ(IDOK, result);
        EXPECT_EQ(c.modeBack, mode);
        // OK also writes the mode to LaunchMode, even when nothing was stored before, as the first
        // row shows with 0.
        int stored = -1;
        EXPECT_TRUE(settings::ReadInt("LaunchMode", &stored));
        EXPECT_EQ(c.modeBack, stored);
        settings::ProxySettings proxy;
        // ReadProxyValues reports whether the proxy is on, and only then are its values compared.
        EXPECT_EQ(c.useProxy, proxy::ReadProxyValues(&proxy));
        if (c.useProxy) {
            EXPECT_EQ(c.useLogin, proxy.useLogin);
            EXPECT_EQ(c.address, proxy.address);
            EXPECT_EQ(c.port, proxy.port);
            EXPECT_EQ(c.user, proxy.user);
            EXPECT_EQ(c.password, proxy.password);
        }
    }
}

// A proxy or login switched off keeps its address, port, user and password for the day it is on again.
TEST_F(DialogsTest, ConfigureKeepsTheProxyValuesWhileTheyAreOff) {
    // Stored switches, an optional change, and the switches expected after OK. The address, port,
    // user and password must survive every row.
    struct Case {
        const char* what;
        bool useProxy, useLogin;  // stored
        std::function<void(HWND)> change;
        bool useProxyAfter, useLoginAfter;
    } cases[] = {
        {"proxy off, login on", false, true, nullptr, false, true},
        {"proxy on, login off", true, false, nullptr, true, false},
        {"proxy switched off in the dialog", true, true, [](HWND d) { Press(d, IDC_CFG_USE_PROXY); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        traytest::ResetSettingsKey();
        ASSERT_TRUE(WriteProxySettings(c.useProxy, c.useLogin, "proxy.example", "8080", "alice", "Password"));
        int mode = -1;
        CConfigureDlg dialog(&mode);
        Driven([&] { return dialog.show(resources_, nullptr); },
               [&](HWND d) {
                   EXPECT_EQ("proxy.example", Text(d, IDC_CFG_PROXY_ADDR));
                   EXPECT_EQ("alice", Text(d, IDC_CFG_PROXY_USER));
                   // The address edit is enabled only when the stored proxy is on, yet it shows
                   // the stored address either way.
                   EXPECT_EQ(c.useProxy, Enabled(d, IDC_CFG_PROXY_ADDR));
                   if (c.change) c.change(d);
                   Close(d, IDOK);
               });
        settings::ProxySettings stored;
        // ReadStoredProxyValues returns the values whatever the switches say, unlike
        // ReadProxyValues in the test above.
        ASSERT_TRUE(proxy::ReadStoredProxyValues(&stored));
        EXPECT_EQ(c.useProxyAfter, stored.useProxy);
        EXPECT_EQ(c.useLoginAfter, stored.useLogin);
        EXPECT_EQ("proxy.example", stored.address);
        EXPECT_EQ("8080", stored.port);
        EXPECT_EQ("alice", stored.user);
        EXPECT_EQ("Password", stored.password);
    }
}

// Cancel after changing mode and proxy: the mode variable stays -1, LaunchMode stays 1 and no
// UseProxy value is written.
TEST_F(DialogsTest, ConfigureCancelChangesNothing) {
    ASSERT_TRUE(settings::WriteInt("LaunchMode", 1));
    int mode = -1;
    CConfigureDlg dialog(&mode);
    Driven([&] { return dialog.show(resources_, nullptr); },
           [&](HWND d) {
               Press(d, IDC_CFG_NEVER);
               Press(d, IDC_CFG_USE_PROXY);
               Close(d, IDCANCEL);
           });
    EXPECT_EQ(-1, mode);
    int stored = -1;
    ASSERT_TRUE(settings::ReadInt("LaunchMode", &stored));
    EXPECT_EQ(1, stored);
    EXPECT_FALSE(traytest::HasValue("UseProxy"));
}

// --- About -------------------------------------------------------------------------

TEST_F(DialogsTest, AboutShowsVersionBuildAndLastUpdate) {
    // Fields are year, month, weekday, day, hour and minute. The time is stored as an OLE variant
    // date, the form LastUpdateDate is written in.
    SYSTEMTIME when = {2026, 3, 0, 14, 9, 30, 0, 0};
    double date = 0;
    ASSERT_TRUE(::SystemTimeToVariantTime(&when, &date));
    ASSERT_TRUE(settings::WriteDate("LastUpdateDate", date));
    ASSERT_TRUE(settings::WriteString("BuildVersion", "4.1.207"));
    ASSERT_TRUE(settings::WriteString("BuildOEM", "%1X"));  // an insert-like text stays as it is
    // The product's name and version come from PCONFIG.DCF beside the program.
    const std::string configPath = traytest::ExeFolder() + "PCONFIG.DCF";
    std::string plain = "[All]\r\nName=Keepmark\r\nVersion=4.1\r\n";
    // The config is written encoded, as the program reads it. It is decoded to a temporary file
    // before the plain file is deleted, and the temporary copy stays until deleteTempFile at the
    // end.
    ConfigCipher().encodeBlock(reinterpret_cast<std::uint8_t*>(&plain[0]), plain.size());
    traytest::WriteFile(configPath, plain);
    const bool decoded = ProductConfig::instance().decodeToTempFile(nullptr);
    ::DeleteFileA(configPath.c_str());
    ASSERT_TRUE(decoded);
    // The expected date uses the user's short date format, so the check holds in any locale.
    char expectedDate[64] = {};
    ASSERT_GT(::GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &when, nullptr, expectedDate, sizeof expectedDate),
              0);
    CAboutDlg dialog;
    Driven([&] { return dialog.show(resources_, nullptr); },
           [&](HWND d) {
               EXPECT_EQ("Build 4.1.207 (%1X)", Text(d, IDC_ABOUT_BUILD));
               EXPECT_EQ(std::string("Last updated on ") + expectedDate, Text(d, IDC_ABOUT_UPDATED));
               // The caption and the name line take the product name from the decoded config.
               EXPECT_EQ("About Keepmark", Text(d));
               EXPECT_EQ("Keepmark", Text(d, IDC_ABOUT_NAME));
               EXPECT_EQ("Version 4.1", Text(d, IDC_ABOUT_VERSION));
               // Test programs are built without the release key.
               EXPECT_EQ("Development build: updates not configured", Text(d, IDC_ABOUT_DEVELOPMENT));
               Close(d, IDOK);
           });

    // Without the values the lines stay as the template has them.
    traytest::ResetSettingsKey();
    // With only BuildVersion stored, both the build line and the last-update line stay empty.
    ASSERT_TRUE(settings::WriteString("BuildVersion", "4.1.207"));
    CAboutDlg bare;
    Driven([&] { return bare.show(resources_, nullptr); },
           [&](HWND d) {
               EXPECT_EQ("", Text(d, IDC_ABOUT_BUILD));
               EXPECT_EQ("", Text(d, IDC_ABOUT_UPDATED));
               Close(d, IDOK);
           });
    // Removes the decoded copy made for the first dialog.
    ProductConfig::instance().deleteTempFile();
}

// --- region ------------------------------------------------------------------------

const char kRegions[] =
    "[Regions]\r\nAmericas= http://am.example/shop \r\nEurope=http://eu.example/\r\nAsia=http://as.example/\r\n"
    "Elsewhere=http://else.example/\r\n"
    "[TZ]\r\nAmericas=17,21\r\nEurope=0,3\r\nAsia=6,10\r\nElsewhere=no comma\r\n";

// What one region run leaves: the dialog's result, the combo text at OK and the address the dialog
// wrote.
struct RegionRun {
    INT_PTR result = 0;
    std::string selected;
    std::string address;
};

// Builds the dialog over run.address, points it at the given ini file, reads the proposed region
// and presses OK.
RegionRun ShowRegion(HMODULE resources, const std::string& ini, const std::string& product,
                     const std::string& type, const std::string& language, const std::string& oem) {
    RegionRun run;
    CRegionDlg dialog(&run.address, product, type, language, oem);
    dialog.setIniPath(ini);
    run.result = Driven([&] { return dialog.show(resources, nullptr); },
                        [&](HWND d) {
                            // Read just before OK, so this is the region the dialog proposed or
                            // restored.
                            run.selected = Text(d, IDC_REGION_COMBO);
                            Close(d, IDOK);
                        });
    return run;
}

// Reads the 16-bit Region value the dialog stores under HKLM; -1 when the key cannot be opened.
std::int16_t StoredRegion() {
    std::int16_t region = -1;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, settings::kKeyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD size = sizeof region;
        ::RegQueryValueExA(key, "Region", nullptr, nullptr, reinterpret_cast<BYTE*>(&region), &size);
        ::RegCloseKey(key);
    }
    return region;
}

// With bias 300 the hour is 19, inside the Americas range 17,21. The blanks around its address are
// trimmed, and language, oem and product are appended while the empty type is left out.
TEST_F(DialogsTest, RegionProposedFromTheZoneAndRememberedUntilAMove) {
    const std::string ini = folder_ + "Rgnurls.ini";
    traytest::WriteFile(ini, kRegions);
    g_bias = 300;  // UTC-5: 19 hours
    RegionRun first = ShowRegion(resources_, ini, "p", "", "en", "x");
    EXPECT_EQ(IDOK, first.result);
    EXPECT_EQ("Americas", first.selected);
    EXPECT_EQ("http://am.example/shop?language=en&oem=x&product=p", first.address);
    // The proposal is stored as index 0 and the bias as CurrentTZ.
    EXPECT_EQ(0, StoredRegion());
    int seen = 0;
    EXPECT_TRUE(settings::ReadInt("CurrentTZ", &seen));
    EXPECT_EQ(300, seen);

    // The user's own choice is kept while the zone stays.
    const std::int16_t europe = 1;
    // Region written by hand as index 1 while the bias stays at 300.
    traytest::SetRaw("Region", REG_BINARY, &europe, sizeof europe);
    EXPECT_EQ("Europe", ShowRegion(resources_, ini, "", "retail", "en", "x").selected);

    // A new process that knows nothing yet reads the zone it last saw.
    CRegionDlg::ForgetSeenBias();
    EXPECT_EQ("Europe", ShowRegion(resources_, ini, "", "retail", "en", "x").selected);

    // A move to UTC+9 forgets it and proposes from the new offset.
    g_bias = -540;
    RegionRun moved = ShowRegion(resources_, ini, "", "retail", "en", "x");
    EXPECT_EQ("Asia", moved.selected);
    EXPECT_EQ(2, StoredRegion());
    EXPECT_TRUE(settings::ReadInt("CurrentTZ", &seen));
    EXPECT_EQ(-540, seen);

    // No range holds UTC-1 (23 hours): the first region; a remembered index past the list: the first too.
    g_bias = 60;
    EXPECT_EQ("Americas", ShowRegion(resources_, ini, "", "retail", "en", "x").selected);
    // With the bias unchanged, the stored 77 is used but lies past the four regions, so the first
    // one is shown.
    const std::int16_t past = 77;
    traytest::SetRaw("Region", REG_BINARY, &past, sizeof past);
    EXPECT_EQ("Americas", ShowRegion(resources_, ini, "", "retail", "en", "x").selected);
}

// An empty language argument falls back to BuildLang and an empty oem to BuildOEM, while given
// arguments win. Parameters appear in the order language, oem, product, type, and empty ones are
// left out.
TEST_F(DialogsTest, RegionQueryStrings) {
    const std::string ini = folder_ + "Rgnurls.ini";
    traytest::WriteFile(ini, kRegions);
    ASSERT_TRUE(settings::WriteString("BuildOEM", "OV"));
    g_bias = 300;
    // The installed language asks for its page; the region still comes from the zone.
    struct Case {
        const char *buildLang, *product, *type, *language, *oem, *address;
    } cases[] = {
        {"ENU", "p", "", "en", "x", "http://am.example/shop?language=en&oem=x&product=p"},
        {"ENU", "", "retail", "", "", "http://am.example/shop?language=ENU&oem=OV&type=retail"},
        {"DEU", "", "retail", "", "", "http://am.example/shop?language=DEU&oem=OV&type=retail"},
        {"JPN", "", "retail", "", "", "http://am.example/shop?language=JPN&oem=OV&type=retail"},
        {"DEU", "bwhomepc", "retail", "de", "", "http://am.example/shop?language=de&oem=OV&product=bwhomepc&type=retail"},
        {"ENU", "a b&c", "", "en", "x", "http://am.example/shop?language=en&oem=x&product=a b&c"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(settings::WriteString("BuildLang", c.buildLang));
        const RegionRun run = ShowRegion(resources_, ini, c.product, c.type, c.language, c.oem);
        EXPECT_EQ(c.address, run.address) << c.buildLang;
        EXPECT_EQ("Americas", run.selected) << c.buildLang;
    }
}

// ReadRegions on files built to be oversized or malformed. 10,000 entries or a 40,000-character
// value give no regions, while 2,000 short entries all load with their hours.
TEST_F(DialogsTest, HostileRegionFiles) {
    const std::string ini = folder_ + "Rgnurls.ini";
    std::string many = "[Regions]\r\n";
    for (int i = 0; i < 10000; ++i) many += "Region" + std::to_string(i) + "=http://r" + std::to_string(i) + "/\r\n";
    std::string huge = "[Regions]\r\nA=" + std::string(40000, 'a') + "\r\n";
    std::string manyFitting = "[Regions]\r\n";
    std::string manyZones = "[TZ]\r\n";
    for (int i = 0; i < 2000; ++i) {
        manyFitting += "R" + std::to_string(i) + "=h" + std::to_string(i) + "\r\n";
        manyZones += "R" + std::to_string(i) + "=30,40\r\n";
    }
    struct Case {
        const char* what;
        std::string text;
        std::size_t regions;
        bool anyHours;
    } cases[] = {
        {"10,000 regions", many, 0, false},
        {"a section past the limit", huge, 0, false},
        {"2,000 regions that fit", manyFitting + manyZones, 2000, true},
        {"a line without =", "[Regions]\r\nA=a\r\njunk\r\nB=b\r\n[TZ]\r\nA=1,2\r\n", 1, true},
        {"no [TZ] entries, no comma", "[Regions]\r\nA=a\r\nB=b\r\n[TZ]\r\nA=12\r\n", 2, false},
        {"no file", "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.text.empty())
            ::DeleteFileA(ini.c_str());
        else
            traytest::WriteFile(ini, c.text);
        // A's hours are found, so the single region of the malformed row is A. B, after the line
        // without '=', is not read. A TZ value without a comma gives no hours.
        const std::vector<kmtray::Region> regions = CRegionDlg::ReadRegions(ini);
        EXPECT_EQ(c.regions, regions.size());
        bool anyHours = false;
        for (const kmtray::Region& r : regions) anyHours = anyHours || r.hasHours;
        EXPECT_EQ(c.anyHours, anyHours);
    }
    // An empty list: OK gives no address.
    traytest::WriteFile(ini, huge);
    RegionRun empty = ShowRegion(resources_, ini, "", "retail", "en", "x");
    EXPECT_EQ(IDOK, empty.result);
    EXPECT_EQ("", empty.selected);
    EXPECT_EQ("", empty.address);
}

// --- layout ------------------------------------------------------------------------

// At the display's DPI (the suite also runs at 144 DPI, tests/dpi): nothing
// clipped, nothing overlapping, measured from the controls' rectangles.
TEST_F(DialogsTest, NothingClippedOrOverlappingAtThisDpi) {
    const std::string ini = folder_ + "Rgnurls.ini";
    traytest::WriteFile(ini, kRegions);
    FakeVolume volume;
    COptionsDlg options(&volume);
    int mode = -1;
    CConfigureDlg configure(&mode);
    CAboutDlg about;
    std::string address;
    CRegionDlg region(&address, "Keepmark", "retail", "ENU", "STD");
    region.setIniPath(ini);
    const struct {
        const char* name;
        std::function<INT_PTR()> show;
    } dialogs[] = {
        {"options", [&] { return options.show(resources_, nullptr); }},
        {"configure", [&] { return configure.show(resources_, nullptr); }},
        {"about", [&] { return about.show(resources_, nullptr); }},
        {"region", [&] { return region.show(resources_, nullptr); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        std::vector<std::string> faults;
        Driven(d.show, [&](HWND dialog) {
            faults = kmtest::LayoutFaults(dialog);
            Close(dialog, IDCANCEL);
        });
        EXPECT_EQ(std::vector<std::string>{}, faults);
    }
}

}  // namespace

// InitGoogleTest removes its own flags first, so argv[1] is the resource DLL path, kept in
// ResourcePath for the fixture. Common controls are registered before any dialog is created.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Without the DLL path the run stops with status 2.
    if (argc < 2) {
        fprintf(stderr, "usage: tray_dialogs_test trayrENU.dll\n");
        return 2;
    }
    traytest::ResourcePath() = argv[1];
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    return RUN_ALL_TESTS();
}
