// kmtray.exe's start-up paths, each run as its own process from a staged
// folder (program, resource module, PCONFIG.DCF).
#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdint>
#include <vector>

#include "tests/support/win_test_support.h"
#include "win32/diagnostic_log.h"
#include "win32/strings.h"
#include "common/config_cipher.h"
#include "external/ovbtnctl/btn_enh_ids.h"
#include "external/trayr/trayr_ids.h"
#include "tray/settings.h"
#include "tray_test_support.h"

using namespace kmtray;

namespace {

std::string g_kmtray, g_resources;

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        traytest::ResetSettingsKey();
        exe_ = folder_ + "kmtray.exe";
        ASSERT_TRUE(::CopyFileA(g_kmtray.c_str(), exe_.c_str(), FALSE)) << g_kmtray;
        ASSERT_TRUE(::CopyFileA(g_resources.c_str(), (folder_ + "trayrENU.dll").c_str(), FALSE));
        writeConfig("[All]\r\nName=Keepmark Startup\r\n");
        strings_ = ::LoadLibraryExA(g_resources.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    void TearDown() override {
        if (strings_) ::FreeLibrary(strings_);
        // A window left behind by a failed test must not outlive it.
        for (HWND w; (w = ::FindWindowA(KM_TRAY_WINDOW_CLASS, nullptr));) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(w, &pid);
            HANDLE p = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
            if (!p) break;
            ::TerminateProcess(p, 99);
            ::WaitForSingleObject(p, 5000);
            ::CloseHandle(p);
        }
        traytest::RemoveSettingsKey();
    }
    void writeConfig(const std::string& plain) {
        std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
        ConfigCipher().encodeBlock(bytes.data(), bytes.size());
        traytest::WriteFile(folder_ + "pconfig.dcf", std::string(bytes.begin(), bytes.end()));
    }
    std::string text(UINT id) {
        char buffer[1024] = {};
        ::LoadStringA(strings_, id, buffer, sizeof buffer);
        return buffer;
    }
    // Runs kmtray with args; answers the first message box it shows (its
    // text into *box, "<none>" when there was none), confirms a region
    // dialog, and waits for the end.
    DWORD run(const std::string& args, std::string* box) {
        traytest::Process p;
        EXPECT_TRUE(p.start(exe_, args));
        *box = "<none>";
        DWORD code = 12345;
        DWORD seenAt = 0;
        bool answered = false;
        kmtest::PumpUntil(
            [&] {
                HWND w = answered ? nullptr : kmtest::FindProcessWindow(p.pid(), L"#32770");
                if (w && ::GetDlgItem(w, IDC_REGION_COMBO)) {
                    regionShown_ = true;  // confirmed as it stands
                    ::PostMessageA(w, WM_COMMAND, IDOK, 0);
                } else if (w && ::GetDlgItem(w, 0xFFFF)) {
                    // The box may show a moment before its text is set; an
                    // empty text counts once it has stayed empty. Once
                    // answered it is not read again (a closing box reads empty).
                    if (!seenAt) seenAt = ::GetTickCount();
                    *box = traytest::MessageBoxText(w);
                    if (!box->empty() || ::GetTickCount() - seenAt > 1000) {
                        ::PostMessageA(w, WM_COMMAND, IDOK, 0);
                        answered = true;
                    }
                }
                return p.wait(0, &code);
            },
            30000);
        return code;
    }
    // Starts the first instance and waits for its (hidden) tray window.
    // A kmtray whose user has chosen the monitor already (else the launch reminder asks first).
    HWND startFirst(traytest::Process& p, const std::string& args = "") {
        settings::WriteInt("LaunchMode", 1);
        EXPECT_TRUE(p.start(exe_, args));
        HWND w = nullptr;
        kmtest::PumpUntil([&] { return (w = kmtest::FindProcessWindow(p.pid(), L"" KM_TRAY_WINDOW_CLASS, false)); },
                            30000);
        return w;
    }

    kmtest::ScratchTree scratch_{"startup"};  // first, so that it goes last
    const std::string folder_ = scratch_.path() + "\\";
    std::string exe_;
    std::string box_;
    HMODULE strings_ = nullptr;
    bool regionShown_ = false;
};

// The update engine knows the installed Keepmark by kmtray.exe's version.
TEST(KmtrayVersion, CarriesTheProductVersion) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(g_kmtray.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(::GetFileVersionInfoA(g_kmtray.c_str(), 0, size, data.data()));
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length));
    EXPECT_EQ(MAKELONG(KM_VERSION_MINOR, KM_VERSION_MAJOR), static_cast<LONG>(info->dwFileVersionMS));
    EXPECT_EQ(MAKELONG(0, KM_VERSION_PATCH), static_cast<LONG>(info->dwFileVersionLS));
}

TEST_F(StartupTest, MessagesOfFailedStarts) {
    struct Case {
        const char* args;
        bool removeKey;
        UINT message;  // 0: no box at all
    } cases[] = {
        {"/u /t=", false, IDS_ERR_COMMAND_LINE},
        {"/U /T=", false, IDS_ERR_COMMAND_LINE},
        {"", true, IDS_ERR_NO_WRITE_ACCESS},
        {"/r", true, 0},  // started at logon: silent
    };
    for (const Case& c : cases) {
        if (c.removeKey) traytest::RemoveSettingsKey();
        else traytest::ResetSettingsKey();
        std::string box;
        EXPECT_EQ(0u, run(c.args, &box)) << c.args;
        EXPECT_EQ(c.message ? text(c.message) : std::string("<none>"), box) << c.args;
        EXPECT_FALSE(traytest::HasValue("CheckAdmin"));
    }
}

TEST_F(StartupTest, MissingResourceModuleStillShowsTheBox) {
    ASSERT_TRUE(::DeleteFileA((folder_ + "trayrENU.dll").c_str()));
    std::string box;
    EXPECT_EQ(0u, run("", &box));
    // The module's text cannot be loaded: the built-in English one shows.
    EXPECT_EQ(text(IDS_ERR_RESOURCES), box);
    EXPECT_NE("", box);
}

TEST_F(StartupTest, BuildLangPicksTheResourceModuleElseTheEnglishOne) {
    // A start that gets past the module goes on to the command-line check:
    // its box shows which module, if any, was loaded.
    const std::string english = folder_ + "trayrENU.dll", german = folder_ + "trayrDEU.dll";
    const struct {
        const char* buildLang;
        bool german, english;
        UINT message;
    } cases[] = {
        {"DEU", true, false, IDS_ERR_COMMAND_LINE},     // the language's own module
        {"DEU", false, true, IDS_ERR_COMMAND_LINE},     // missing: the English one
        {"DEU", false, false, IDS_ERR_RESOURCES},       // neither: the built-in text
        {"ABCDEFGHIJ", true, false, IDS_ERR_RESOURCES}, // too long: ENU, which is missing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buildLang + std::string(c.german ? " with" : " without") + " trayrDEU.dll" +
                     (c.english ? ", with" : ", without") + " trayrENU.dll");
        ::DeleteFileA(german.c_str());
        ::DeleteFileA(english.c_str());
        if (c.german) {
            ASSERT_TRUE(::CopyFileA(g_resources.c_str(), german.c_str(), FALSE));
        }
        if (c.english) {
            ASSERT_TRUE(::CopyFileA(g_resources.c_str(), english.c_str(), FALSE));
        }
        settings::WriteString("BuildLang", c.buildLang);
        std::string box;
        run("/u /t=", &box);
        EXPECT_EQ(text(c.message), box);
    }
}

TEST_F(StartupTest, MissingProductConfiguration) {
    ASSERT_TRUE(::DeleteFileA((folder_ + "pconfig.dcf").c_str()));
    std::string box;
    EXPECT_EQ(0u, run("", &box));
    EXPECT_EQ(text(IDS_ERR_CONFIG), box);
}

TEST_F(StartupTest, SecondInstanceOpensTheFirstOrMakesItExit) {
    traytest::Process first;
    HWND w = startFirst(first);
    ASSERT_TRUE(w);
    EXPECT_FALSE(::IsWindowVisible(w));
    // The class is found while the dialog still initialises: wait for its title.
    char title[64] = {};
    kmtest::PumpUntil([&] {
        ::GetWindowTextA(w, title, sizeof title);
        return std::string(title) == "Keepmark Startup";
    });
    EXPECT_STREQ("Keepmark Startup", title);  // "Name" of the product configuration

    traytest::Process second;
    ASSERT_TRUE(second.start(exe_, ""));
    bool ownWindow = false;
    DWORD code = 1;
    kmtest::PumpUntil([&] {
        ownWindow = ownWindow || kmtest::FindProcessWindow(second.pid(), nullptr) != nullptr;
        return second.wait(0, &code);
    }, 30000);
    EXPECT_EQ(0u, code);
    EXPECT_FALSE(ownWindow);
    EXPECT_TRUE(::IsWindowVisible(w));  // the first opened its window

    std::string box;
    EXPECT_EQ(0u, run("/x", &box));
    EXPECT_EQ("<none>", box);
    DWORD firstCode = 1;
    EXPECT_TRUE(first.wait(30000, &firstCode));
    EXPECT_EQ(0u, firstCode);
}

TEST_F(StartupTest, AnotherSessionHoldingTheGlobalMutex) {
    HANDLE global = ::CreateMutexA(nullptr, FALSE, "Global\\KeepmarkMutex");
    ASSERT_TRUE(global);
    std::string box;
    run("", &box);
    EXPECT_EQ(text(IDS_ERR_OTHER_SESSION), box);
    run("/r", &box);
    EXPECT_EQ("<none>", box);
    ::CloseHandle(global);
}

TEST_F(StartupTest, UpdateOnlyRunEndsWithoutATrayWindow) {
    // No update engine yet: the run cannot be set up, and start-up ends.
    traytest::Process p;
    ASSERT_TRUE(p.start(exe_, "/u"));
    DWORD code = 1;
    bool window = false;
    kmtest::PumpUntil([&] {
        window = window || kmtest::FindProcessWindow(p.pid(), L"" KM_TRAY_WINDOW_CLASS, false);
        return p.wait(0, &code);
    }, 30000);
    EXPECT_EQ(0u, code);
    EXPECT_FALSE(window);
    // A region page: the region dialog, here without Rgnurls.ini, so no
    // address: said so.
    std::string box;
    EXPECT_EQ(0u, run("/u /t=retail /p=KM", &box));
    EXPECT_TRUE(regionShown_);
    EXPECT_EQ(text(IDS_NO_REGION_ADDRESS), box);
}

// Calls an export of the button control's module (registration).
bool CallButtonModule(const std::string& path, const char* exportName) {
    HMODULE module = ::LoadLibraryA(path.c_str());
    if (!module) return false;
    using Fn = HRESULT(STDAPICALLTYPE*)();
    auto fn = reinterpret_cast<Fn>(::GetProcAddress(module, exportName));
    const bool ok = fn && SUCCEEDED(fn());
    ::FreeLibrary(module);
    return ok;
}

std::string ButtonServerPath() {
    char path[MAX_PATH] = {};
    LONG size = sizeof path;
    if (::RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\" OVBTN_CLSID_TEXT "\\InprocServer32", path,
                         &size) != ERROR_SUCCESS)
        return std::string();
    return path;
}

TEST_F(StartupTest, RegistersAMissingButtonControlFromTheSystemFolder) {
    const std::string registered = ButtonServerPath();
    ASSERT_FALSE(registered.empty()) << "the fixture registers the button control";
    char windows[MAX_PATH] = {};
    ::GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string system = std::string(windows) + "\\system32\\ovbtnctl.ocx";
    ASSERT_TRUE(CallButtonModule(registered, "DllUnregisterServer"));
    // Whatever happens below, the build's control is registered again after.
    struct Restore {
        std::string registered, system;
        ~Restore() {
            CallButtonModule(registered, "DllRegisterServer");
            ::DeleteFileA(system.c_str());
        }
    } restore{registered, system};

    // Missing and nowhere to be found: the resource module's message.
    std::string box;
    run("/u /t=", &box);
    EXPECT_EQ(text(IDS_ERR_RESOURCES), box);

    // In the system folder: registered from there, and start-up goes on
    // (here to the command-line check).
    ASSERT_TRUE(::CopyFileA(registered.c_str(), system.c_str(), FALSE));
    run("/u /t=", &box);
    EXPECT_EQ(text(IDS_ERR_COMMAND_LINE), box);
    EXPECT_EQ(0, lstrcmpiA(system.c_str(), ButtonServerPath().c_str())) << ButtonServerPath();

}

TEST_F(StartupTest, ProductOptionsForQuietStarts) {
    // Monitor off by override, started at logon: no tray icon, and the
    // configure command's property sheet handler is removed.
    HKEY handler = nullptr;
    ::RegCreateKeyA(HKEY_CLASSES_ROOT, "Drive\\shellex\\PropertySheetHandlers\\Datamark", &handler);
    if (handler) ::RegCloseKey(handler);
    writeConfig("[All]\r\nName=Keepmark Startup\r\nOverrideLaunchMode=0\r\nHideTrayIcon=1\r\n"
                "HideConfigureMenu=1\r\nExitAfterCheck=1\r\n");
    traytest::WriteFile(folder_ + "banner.ini", "[All]\r\nBannerDate=1/1/2001\r\nCheckUpdateDelay=0\r\n");
    // Exit after check: the first automatic check runs at once and ends the run,
    // often before this test could see the window; the program's log says
    // that it reached the tray icon and left it out.
    const std::wstring log = win::Utf8ToWide(win::UserLogFolder() + "\\kmtray.log");
    ::DeleteFileW(log.c_str());
    ::SetEnvironmentVariableA("KEEPMARK_LOG", "2");
    traytest::Process quiet;
    const bool started = quiet.start(exe_, "/r");
    ::SetEnvironmentVariableA("KEEPMARK_LOG", nullptr);
    ASSERT_TRUE(started);
    HWND w = nullptr;
    bool iconSeen = false;
    DWORD code = 1;
    kmtest::PumpUntil([&] {
        if (!w) w = kmtest::FindProcessWindow(quiet.pid(), L"" KM_TRAY_WINDOW_CLASS, false);
        if (w) {
            NOTIFYICONDATAA data = {};
            data.cbSize = NOTIFYICONDATAA_V1_SIZE;
            data.hWnd = w;
            data.uID = 1280;
            iconSeen = iconSeen || ::Shell_NotifyIconA(NIM_MODIFY, &data);
        }
        return quiet.wait(0, &code);
    }, 30000);
    EXPECT_FALSE(iconSeen);
    EXPECT_EQ(0u, code);
    std::string logText;
    EXPECT_TRUE(kmtest::ReadFileWhenWritten(log, logText)) << "no log at " << win::UserLogFolder();
    EXPECT_NE(std::string::npos, logText.find("tray icon hidden by the configuration")) << logText;
    EXPECT_EQ(std::string::npos, logText.find("tray icon added")) << logText;
    EXPECT_NE(ERROR_SUCCESS, ::RegOpenKeyA(HKEY_CLASSES_ROOT, "Drive\\shellex\\PropertySheetHandlers\\Datamark",
                                           &handler));

    // A check interval in banner.ini keeps the program running after the check.
    traytest::WriteFile(folder_ + "banner.ini",
                        "[All]\r\nBannerDate=1/1/2001\r\nCheckUpdateDelay=0\r\nCheckUpdateInterval=60\r\n");
    traytest::Process staying;
    ASSERT_TRUE(staying.start(exe_, "/r"));
    ASSERT_TRUE(kmtest::PumpUntil(
        [&] { return kmtest::FindProcessWindow(staying.pid(), L"" KM_TRAY_WINDOW_CLASS, false) != nullptr; }, 30000));
    // The first check is due at once; a run that wrongly ended after it
    // would be gone well within this pause.
    kmtest::PumpFor(1500);
    EXPECT_FALSE(staying.wait(0));
    run("/x", &box_);
    EXPECT_TRUE(staying.wait(30000));
}

TEST_F(StartupTest, LaunchModeThreeEndsSilently) {
    writeConfig("[All]\r\nName=Keepmark Startup\r\nOverrideLaunchMode=3\r\n");
    std::string box;
    EXPECT_EQ(0u, run("/ou", &box));
    EXPECT_EQ("<none>", box);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 2) {
        g_kmtray = argv[1];
        g_resources = argv[2];
    }
    return RUN_ALL_TESTS();
}
