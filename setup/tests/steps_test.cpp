// The install steps one at a time, in process under Wine: the real registry
// (throwaway keys), real packages made by wixl (their folder is the first
// argument), real dialogs driven by messages, and a recorder in place of the
// process start so that command lines are seen without running MSIEXEC.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/config_cipher.h"
#include "setup/core/command_line.h"
#include "setup/installer.h"
#include "setup/core/messages.h"
#include "setup/core/run_status.h"
#include "setup/setup_language.h"
#include "setup/wide_calls.h"
#include "msi_files.h"
#include "test_files.h"
#include "tests/support/win_test_support.h"
#include "win32/sync.h"

namespace {

const char kFullCode[] = "{6A1F3C70-5B2D-4E8A-9C11-3D2B7E4F0A01}";  // full.msi, version 1.2.3
const char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string Packages() {
    const std::vector<std::string> args = ::testing::internal::GetArgvs();
    std::string folder = args.size() > 1 ? args[1] : ".";
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

std::string SystemFolder() {
    char folder[MAX_PATH] = {};
    ::GetSystemDirectoryA(folder, MAX_PATH);
    return std::string(folder) + "\\";
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

bool Logged(const LogRecorder& log, const std::string& line) {
    return std::find(log.lines.begin(), log.lines.end(), line) != log.lines.end();
}

void DeleteTree(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        char name[256];
        for (DWORD size = sizeof name; ::RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) ==
                                       ERROR_SUCCESS;
             size = sizeof name)
            DeleteTree(root, path + "\\" + name);
        ::RegCloseKey(key);
    }
    ::RegDeleteKeyA(root, path.c_str());
}

// A registry key that is gone again at the end of the test.
class ThrowawayKey {
public:
    ThrowawayKey(HKEY root, std::string path) : root_(root), path_(std::move(path)) {
        ::RegCreateKeyExA(root_, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
    }
    ~ThrowawayKey() {
        ::RegCloseKey(key_);
        DeleteTree(root_, path_);
    }
    ThrowawayKey& Text(const char* name, const std::string& value) {
        ::RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
        return *this;
    }
    ThrowawayKey& Number(const char* name, DWORD value) {
        ::RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        return *this;
    }

private:
    HKEY root_;
    std::string path_;
    HKEY key_ = nullptr;
};

// A setup description in a folder beside the test program, named on the
// command line with its folder ("steps-N\\SETUP.INI") as a user may name it;
// the package folder is then that folder. In the description "@" stands for
// that folder's name and a separator. A folder name with a blank is quoted on
// the command line.
class SetupRun {
public:
    SetupRun(const std::string& productInformation, const std::string& lists, const std::string& arguments,
             const std::string& packageName = "full.msi", const std::string& folderName = "steps") {
        static int count = 0;
        name_ = folderName + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++count);
        folder_ = ProgramFolder() + name_ + "\\";
        std::filesystem::create_directories(folder_);
        Write("SETUP.INI", Expand("[ProductInformation]\r\nPackageName=" + packageName + "\r\n" + productInformation +
                                  "\r\n[ProductFeatures]\r\nCore\r\n" + lists));
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        const std::string description = name_ + "\\SETUP.INI";
        const std::string named = description.find(' ') == std::string::npos ? description : "\"" + description + "\"";
        parsed_ = commandLine_.Parse(ProgramFolder().c_str(), (named + " " + arguments).c_str(), temp);
        installer_.SetCommandLine(&commandLine_);
    }
    ~SetupRun() { kmtest::RemoveScratchTree(folder_); }
    bool Parsed() const { return parsed_; }
    std::string Expand(std::string text) const {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, name_ + "\\");
        return text;
    }
    // Folder of the setup description, which is also the package folder.
    const std::string& Folder() const { return folder_; }
    const std::string& Name() const { return name_; }
    void Write(const std::string& file, const std::string& text) const {
        std::filesystem::path path(folder_ + file);
        std::filesystem::create_directories(path.parent_path());
        ScratchWrite(path.string(), text);
    }
    CInstaller& Installer() { return installer_; }
    CSetupCommandLine& CommandLine() { return commandLine_; }

    static void ScratchWrite(const std::string& path, const std::string& bytes) {
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }

private:
    std::string name_, folder_;
    CSetupCommandLine commandLine_;
    CInstaller installer_{nullptr, nullptr};
    bool parsed_ = false;
};

// Records the command lines the steps start; a started "process" is this one.
std::vector<std::string> g_started;
bool g_refuseStart = false;
// When set, a started "process" is a real one that ends with this code.
const DWORD* g_childExit = nullptr;
// When set, the command itself runs, as the system starts it.
bool g_runForReal = false;

BOOL RecordStart(LPCSTR command, LPCSTR folder, PROCESS_INFORMATION* info) {
    g_started.push_back(command);
    if (g_refuseStart) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (g_runForReal) return WideCreateProcess(command, folder, info);
    if (g_childExit) {
        std::string child = SystemFolder() + "cmd.exe /c exit " + std::to_string(*g_childExit);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        return ::CreateProcessA(nullptr, &child[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                &startup, info);
    }
    const HANDLE self = ::GetCurrentProcess();
    ::DuplicateHandle(self, self, self, &info->hProcess, 0, FALSE, DUPLICATE_SAME_ACCESS);
    ::DuplicateHandle(self, ::GetCurrentThread(), self, &info->hThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return TRUE;
}

class StartRecorder {
public:
    explicit StartRecorder(bool refuse = false, const DWORD* childExit = nullptr, bool forReal = false)
        : previous_(SetProcessStarter(RecordStart)) {
        g_started.clear();
        g_refuseStart = refuse;
        g_childExit = childExit;
        g_runForReal = forReal;
    }
    ~StartRecorder() {
        g_childExit = nullptr;
        g_runForReal = false;
        SetProcessStarter(previous_);
        CloseLastLaunchedProcess();
    }

private:
    ProcessStarter previous_;
};

// Sees every dialog this process shows while it lives: a folder picker is
// pointed at the next folder queued (or cancelled), every other dialog is
// answered with the next button queued and its texts are kept.
class DialogDriver {
public:
    // shots: when not empty, each dialog is also kept as a PNG named from it.
    DialogDriver(std::deque<std::string> folders, std::deque<int> answers, std::wstring shots = L"")
        : folders_(std::move(folders)), answers_(std::move(answers)), shots_(std::move(shots)),
          thread_([this] { Run(); }) {}
    ~DialogDriver() {
        done_ = true;
        thread_.join();
    }
    std::vector<std::wstring> boxes;  // each answered box's texts, joined
    int pickers = 0;

private:
    void Run() {
        const DWORD process = ::GetCurrentProcessId();
        while (!done_) {
            HWND dialog = nullptr;
            kmtest::WaitUntil([&] {
                dialog = kmtest::FindProcessWindow(process, L"#32770");
                return dialog || done_;
            });
            if (!dialog) continue;
            ::Sleep(100);  // past its initialisation
            if (!shots_.empty()) kmtest::SaveScreenshot(dialog, shots_ + std::to_wstring(++shotCount_));
            if (::FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr)) {
                ++pickers;
                if (folders_.empty()) {
                    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                } else {
                    const std::string folder = folders_.front();
                    folders_.pop_front();
                    ::SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
                    ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                }
            } else {
                std::wstring text;
                for (const auto& t : kmtest::StaticTexts(dialog)) text += t;
                boxes.push_back(text);
                const int answer = answers_.empty() ? IDCANCEL : answers_.front();
                if (!answers_.empty()) answers_.pop_front();
                ::PostMessageW(dialog, WM_COMMAND, answer, 0);
            }
            kmtest::WaitUntil([&] { return !::IsWindow(dialog); }, 5000);
        }
    }

    std::deque<std::string> folders_;
    std::deque<int> answers_;
    std::wstring shots_;
    int shotCount_ = 0;
    std::atomic<bool> done_{false};
    win::Thread thread_;
};

std::wstring MessageText(unsigned number, const std::vector<std::string>& pairs = {}) {
    std::string text;
    LoadSetupMessage(number, text);
    ReplacePlaceholders(pairs, text);
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    // Dialogs show line breaks as CR LF.
    std::wstring shown;
    for (wchar_t c : wide) {
        if (c == L'\n') shown += L'\r';
        shown += c;
    }
    return shown;
}

bool Shows(const std::wstring& box, const std::wstring& text) {
    const auto strip = [](std::wstring s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }), s.end());
        return s;
    };
    return strip(box).find(strip(text)) != std::wstring::npos;
}

// ---------------------------------------------------------------------------

TEST(SetupSteps, UninstallEntriesAndTheirVersions) {
    const std::string system = SystemFolder();
    const struct {
        HKEY root;
        const char* key;
        std::vector<std::pair<const char*, std::string>> texts;
        std::vector<std::pair<const char*, DWORD>> numbers;
        bool found;
        std::string command;
        bool versionFound;
        const char* version;
    } cases[] = {
        {HKEY_CURRENT_USER, "KmSteps1", {{"DisplayName", "Old 2.5"}, {"UninstallString", "un.exe /x"}}, {},
         true, "un.exe /x", true, "2.5.0.0"},
        {HKEY_LOCAL_MACHINE, "KmSteps2", {{"DisplayName", "Tool"}}, {{"WindowsInstaller", 1}, {"Version", 0x05010203}},
         true, "\"" + system + "MSIEXEC\" /x KmSteps2", true, "5.1.2.3"},
        {HKEY_CURRENT_USER, "KmSteps3", {{"DisplayName", "Fixed"}}, {{"WindowsInstaller", 1}, {"NoRemove", 1}},
         true, "", false, "0.0.0.0"},
        {HKEY_CURRENT_USER, "KmSteps4", {{"DisplayName", "No command"}}, {}, false, "", false, "0.0.0.0"},
        {HKEY_CURRENT_USER, "KmSteps5", {{"UninstallString", "un.exe"}, {"DisplayVersion", "1.0"}}, {},
         false, "", true, "1.0.0.0"},
        {HKEY_CURRENT_USER, "KmSteps6", {{"DisplayName", "A"}, {"DisplayVersion", "3.1b"}},
         {{"VersionMajor", 2}, {"VersionMinor", 7}}, false, "", true, "2.7.0.0"},
        // A major without a minor, then a DisplayVersion that does not parse:
        // no version, and the name is not tried.
        {HKEY_CURRENT_USER, "KmSteps7", {{"DisplayName", "Tool 4.5"}, {"DisplayVersion", "beta"}},
         {{"VersionMajor", 2}}, false, "", false, "0.0.0.0"},
        {HKEY_CURRENT_USER, "KmSteps8", {{"DisplayName", "Tool 99999 build 4.5"}}, {}, false, "", true, "4.5.0.0"},
        {HKEY_CURRENT_USER, "KmSteps9", {{"DisplayName", "Tool"}}, {}, false, "", false, "0.0.0.0"},
        // A text "Version" is no number of four bytes.
        {HKEY_CURRENT_USER, "KmSteps10", {{"DisplayName", "T"}, {"Version", "1.0"}, {"DisplayVersion", "1.0.5"}}, {},
         false, "", true, "1.0.5.0"},
        // Flags written as texts of four bytes are no flags.
        {HKEY_CURRENT_USER, "KmSteps11", {{"DisplayName", "T"}, {"WindowsInstaller", "yes"}, {"UninstallString", "un.exe"}},
         {}, true, "un.exe", false, "0.0.0.0"},
        {HKEY_CURRENT_USER, "KmSteps12", {{"DisplayName", "T"}, {"NoRemove", "yes"}}, {{"WindowsInstaller", 1}},
         true, "\"" + system + "MSIEXEC\" /x KmSteps12", false, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        ThrowawayKey key(c.root, std::string(kUninstall) + c.key);
        for (const auto& t : c.texts) key.Text(t.first, t.second);
        for (const auto& n : c.numbers) key.Number(n.first, n.second);
        std::string name = "x", command = "x";
        EXPECT_EQ(c.found, LookupUninstallEntry(c.key, name, command)) << c.key;
        EXPECT_EQ(c.command, command) << c.key;
        FourPartVersion version{9, 9, 9, 9};
        EXPECT_EQ(c.versionFound, ReadInstalledVersion(c.key, version)) << c.key;
        EXPECT_EQ(c.version, version.ToString()) << c.key;
    }
    // HKEY_LOCAL_MACHINE first.
    ThrowawayKey user(HKEY_CURRENT_USER, std::string(kUninstall) + "KmStepsBoth");
    ThrowawayKey machine(HKEY_LOCAL_MACHINE, std::string(kUninstall) + "KmStepsBoth");
    user.Text("DisplayName", "User").Text("UninstallString", "u.exe");
    machine.Text("DisplayName", "Machine").Text("UninstallString", "m.exe");
    std::string name, command;
    EXPECT_TRUE(LookupUninstallEntry("KmStepsBoth", name, command));
    EXPECT_EQ("Machine", name);
    EXPECT_FALSE(LookupUninstallEntry("KmStepsMissing", name, command));
    EXPECT_EQ("", name);
}

TEST(SetupSteps, FindBuildOemSearchesSubkeysMachineFirst) {
    // Parents first, so that they go last.
    ThrowawayKey parents[] = {{HKEY_CURRENT_USER, "SOFTWARE\\KmStepsOem"}, {HKEY_LOCAL_MACHINE, "SOFTWARE\\KmStepsOem"},
                              {HKEY_CURRENT_USER, "SOFTWARE\\KmStepsCompany"}};
    ThrowawayKey a(HKEY_CURRENT_USER, "SOFTWARE\\KmStepsOem\\A");
    a.Text("BuildOEM", "  PRO ");
    ThrowawayKey deep(HKEY_CURRENT_USER, "SOFTWARE\\KmStepsOem\\B\\x\\y");
    deep.Text("BuildOEM", "DEL");
    ThrowawayKey machineOnlyKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\KmStepsOem\\C\\nothing");
    ThrowawayKey userC(HKEY_CURRENT_USER, "SOFTWARE\\KmStepsOem\\C");
    userC.Text("BuildOEM", "USR");
    ThrowawayKey machineD(HKEY_LOCAL_MACHINE, "SOFTWARE\\KmStepsOem\\D");
    machineD.Text("BuildOEM", "MCH");
    ThrowawayKey userD(HKEY_CURRENT_USER, "SOFTWARE\\KmStepsOem\\D");
    userD.Text("BuildOEM", "USR");
    ThrowawayKey product(HKEY_CURRENT_USER, "SOFTWARE\\KmStepsCompany\\Tool\\CurrentVersion");
    product.Text("BuildOEM", "STD");
    const struct {
        const char *path, *company, *product;
        bool found;
        const char* code;
    } cases[] = {
        {"KmStepsOem\\A", "", "", true, "PRO"},
        {"KmStepsOem\\B", "", "", true, "DEL"},
        {"KmStepsOem", "", "", true, "MCH"},       // the machine's subkeys first, in their order
        {"KmStepsOem\\C", "", "", true, "USR"},    // nothing in the machine's key
        {"KmStepsOem\\D", "", "", true, "MCH"},
        {"", "KmStepsCompany", "Tool", true, "STD"},
        {"", "KmStepsCompany", "", false, ""},
        {"KmStepsOem\\Missing", "KmStepsCompany", "Tool", false, ""},
    };
    for (const auto& c : cases) {
        std::string code;
        EXPECT_EQ(c.found, FindBuildOem(c.path, c.company, c.product, code)) << c.path;
        EXPECT_EQ(c.code, code) << c.path;
    }
}

// Installed old products against upgrade conditions, in a quiet run (where
// no qualifying product ends the run with 1603 at once).
TEST(SetupSteps, CheckUpgradeConditionsWithInstalledProducts) {
    ThrowawayKey old(HKEY_CURRENT_USER, std::string(kUninstall) + "KmStepsUpg");
    old.Text("DisplayName", "Old Tool").Text("UninstallString", "un.exe").Text("DisplayVersion", "1.5");
    ThrowawayKey oemParent(HKEY_CURRENT_USER, "SOFTWARE\\KmStepsUpgOem");
    ThrowawayKey pro(HKEY_CURRENT_USER, "SOFTWARE\\KmStepsUpgOem\\Pro");
    pro.Text("BuildOEM", "PRO");
    // With no OEM key in the entry, the package's company and internal name.
    ThrowawayKey company(HKEY_CURRENT_USER, "SOFTWARE\\Test Company");
    ThrowawayKey own(HKEY_CURRENT_USER, "SOFTWARE\\Test Company\\kmtest");
    own.Text("BuildOEM", "DEL");
    const struct {
        const char* conditions;
        std::uint32_t status;    // 0: qualified
        bool queued;             // KmStepsUpg among the previous versions
    } cases[] = {
        {"KmStepsUpg,1.0-2.0,REMOVE", 0, true},
        {"KmStepsUpg,1.0-2.0,leave", 0, false},
        {"KmStepsUpg,2.0-,REMOVE", 1603, false},
        {"KmStepsUpgMissing,,REMOVE\r\nKmStepsUpg,1.5,", 0, false},
        {"KmStepsUpg,1.0-2.0,,PRO,KmStepsUpgOem", 0, false},
        {"KmStepsUpg,1.0-2.0,REMOVE,PRO,KmStepsUpgOem\\Missing", 1603, true},
        // The OEM list does not match: still queued for removal, and the run fails.
        {"KmStepsUpg,1.0-2.0,REMOVE,~PRO,KmStepsUpgOem", 1603, true},
        {"KmStepsUpg,1.0-2.0,,DEL,", 0, false},
        {"KmStepsUpg,1.0-2.0,,PRO,", 1603, false},
    };
    for (const auto& c : cases) {
        SetupRun setup("", std::string("[UpgradeConditions]\r\n") + c.conditions + "\r\n", "/qn");
        ASSERT_TRUE(setup.Parsed());
        ASSERT_TRUE(setup.Installer().LoadPackage(Packages() + "full.msi"));
        std::uint32_t status = 0;
        try {
            setup.Installer().CheckUpgradeConditions();
        } catch (const SetupStatus& s) {
            status = s.code;
        }
        EXPECT_EQ(c.status, status) << c.conditions;
        const auto& queued = setup.CommandLine().GetSetupData().GetPreviousVersionUninstall();
        EXPECT_EQ(c.queued, std::find(queued.begin(), queued.end(), "KmStepsUpg") != queued.end()) << c.conditions;
    }
    SetupRun bad("", "[UpgradeConditions]\r\nKmStepsUpg,1.0-2.0,KEEP\r\n", "/qn");
    ASSERT_TRUE(bad.Installer().LoadPackage(Packages() + "full.msi"));
    ReportRecorder reports;
    const InternalError e = CatchInternalError([&] { bad.Installer().CheckUpgradeConditions(); });
    EXPECT_EQ(25, e.location);
    EXPECT_EQ(0x8004006Cu, e.hr);
}

TEST(SetupSteps, CheckPlatformOnThisSystem) {
    OSVERSIONINFOEXA v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v)));
    ASSERT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), v.dwPlatformId);
    const std::string here = std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion);
    const std::string next = std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion + 1);
    const std::string pack = std::to_string(v.wServicePackMajor) + "." + std::to_string(v.wServicePackMinor);
    const std::string nextPack = std::to_string(v.wServicePackMajor + 1) + ".0";
    const struct {
        std::string platforms;
        const char* productType;  // null: as the system has it
        const char* allowServer;
        bool allowed;
        bool serverLogged;
    } cases[] = {
        {"", nullptr, "", true, false},
        {"9X:4.10", nullptr, "", false, false},
        {"9X:4.10,NT:" + here, nullptr, "", true, false},
        {"NT:" + next, nullptr, "", false, false},
        {"NT:" + here + ":" + pack, nullptr, "", true, false},
        {"NT:" + here + ":" + nextPack, nullptr, "", false, false},
        {"", "LanmanNT", "no", false, true},
        {"", "ServerNT", "0", false, true},
        {"", "WinNT", "FALSE", true, true},
        {"", "LanmanNT", "yes", true, false},  // servers allowed: the type is not read
    };
    // The system's product type, put back whatever happens.
    struct SavedType {
        HKEY key = nullptr;
        char value[64] = {};
        bool had = false;
        SavedType() {
            ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                            KEY_ALL_ACCESS, &key);
            DWORD size = sizeof value - 1;
            had = ::RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
                  ERROR_SUCCESS;
        }
        ~SavedType() {
            if (had)
                ::RegSetValueExA(key, "ProductType", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1));
            else
                ::RegDeleteValueA(key, "ProductType");
            ::RegCloseKey(key);
        }
    } saved;
    ASSERT_NE(nullptr, saved.key);
    HKEY options = saved.key;
    for (const auto& c : cases) {
        if (c.productType)
            ::RegSetValueExA(options, "ProductType", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.productType),
                             static_cast<DWORD>(std::strlen(c.productType) + 1));
        std::string info;
        if (!c.platforms.empty()) info += "Platforms=" + c.platforms + "\r\n";
        if (*c.allowServer) info += std::string("AllowNTServer=") + c.allowServer + "\r\n";
        SetupRun setup(info, "", "/qn");
        ASSERT_TRUE(setup.Parsed());
        LogRecorder log;
        EXPECT_EQ(c.allowed, setup.Installer().CheckPlatform()) << c.platforms << " " << c.allowServer;
        EXPECT_EQ(c.serverLogged, Logged(log, std::string("Installation allowed to NT Server = ") + c.allowServer))
            << c.allowServer;
        EXPECT_EQ("Checking if platform qualifies for installation", log.lines.at(0));
    }
}

TEST(SetupSteps, InstallerCommandLines) {
    const std::string system = SystemFolder();
    const struct {
        const char* arguments;
        const char* maintenance;  // after the quoted "MSIEXEC"
        const char* main;         // after the quoted "MSIEXEC.EXE", without and with suppressed restarts
        const char* mainSuppressed;
    } cases[] = {
        {"", " /fomus \"@full.msi\"", " /i \"@full.msi\"", " /i \"@full.msi\" REBOOT=S"},
        {"/qn /l*v s.log /m s.mif PROP=1", " /fomus \"@full.msi\" /qn /L*v s.log /m s.mif PROP=1",
         " /i \"@full.msi\" /qn /L*v s.log /m s.mif PROP=1", " /i \"@full.msi\" /qn /L*v s.log /m s.mif PROP=1 REBOOT=S"},
        {"/qb REINSTALLMODE=vomus", " /I \"@full.msi\" /qb REINSTALLMODE=vomus", " /i \"@full.msi\" /qb REINSTALLMODE=vomus",
         " /i \"@full.msi\" /qb REINSTALLMODE=vomus REBOOT=S"},
        {"/x other.msi REBOOT=R", " /fomus \"@full.msi\" REBOOT=R", " /x other.msi REBOOT=R", " /x other.msi REBOOT=R"},
        {"/fa other.msi /qn", " /fomus \"@full.msi\" /qn", " /fa other.msi /qn", " /fa other.msi /qn REBOOT=S"},
        // Another property ending in REBOOT is not the user's REBOOT.
        {"XREBOOT=1", " /fomus \"@full.msi\" XREBOOT=1", " /i \"@full.msi\" XREBOOT=1",
         " /i \"@full.msi\" XREBOOT=1 REBOOT=S"},
    };
    for (const auto& c : cases) {
        SetupRun setup("", "", c.arguments);
        ASSERT_TRUE(setup.Parsed()) << c.arguments;
        const auto expand = [&](std::string text) {
            const std::size_t at = text.find('@');
            if (at != std::string::npos) text.replace(at, 1, setup.Folder());
            return text;
        };
        StartRecorder recorder;
        LogRecorder log;
        setup.Installer().RunMaintenanceInstaller();
        setup.Installer().RunMainInstaller(false);
        setup.Installer().RunMainInstaller(true);
        ASSERT_EQ(3u, g_started.size());
        EXPECT_EQ("\"" + system + "MSIEXEC\"" + expand(c.maintenance), g_started[0]) << c.arguments;
        // Each main run passes the language setup speaks on to the package.
        const std::string language = " SETUPLANGID=" + std::to_string(SetupLanguageId());
        EXPECT_EQ("\"" + system + "MSIEXEC.EXE\"" + expand(c.main) + language, g_started[1]) << c.arguments;
        EXPECT_EQ("\"" + system + "MSIEXEC.EXE\"" + expand(c.mainSuppressed) + language, g_started[2]) << c.arguments;
        EXPECT_TRUE(Logged(log, "Command Line = " + g_started[0]));
        EXPECT_NE(nullptr, LastLaunchedProcess());
    }
    // A start that fails is the step's internal error with the system's error.
    SetupRun setup("", "", "/qn");
    StartRecorder refusing(true);
    ReportRecorder reports;
    InternalError e = CatchInternalError([&] { setup.Installer().RunMainInstaller(false); });
    EXPECT_EQ(6, e.location);
    EXPECT_EQ(0x80070002u, e.hr);
    e = CatchInternalError([&] { setup.Installer().RunMaintenanceInstaller(); });
    EXPECT_EQ(5, e.location);
    EXPECT_EQ(0x80070002u, e.hr);
}

// A runtime download that fails leaves no MSI*.tmp in the temporary folder.
TEST(SetupSteps, AFailedDownloadLeavesNoFile) {
    ScratchFolder temp;
    char saved[MAX_PATH] = {};
    const DWORD had = ::GetEnvironmentVariableA("TMP", saved, MAX_PATH);
    ::SetEnvironmentVariableA("TMP", temp.Folder().c_str());
    SetupRun setup("", "", "/qn");
    for (const char* address : {"http://127.0.0.1:1/InstMsiW.exe", "nowhere"}) {
        std::string command = address;
        EXPECT_FALSE(setup.Installer().DownloadWindowsInstaller(command)) << address;
        EXPECT_TRUE(std::filesystem::is_empty(temp.Root())) << address;
    }
    ::SetEnvironmentVariableA("TMP", had ? saved : nullptr);
}

// A quote in the package's name would end the quoted path early and turn the
// rest into arguments of MSIEXEC: refused, and nothing is started.
TEST(SetupSteps, AQuoteInThePackageNameIsRefused) {
    SetupRun setup("", "", "/qn", "full.msi\" /qb TRANSFORMS=x.mst \"");
    ASSERT_TRUE(setup.Parsed());
    StartRecorder recorder;
    ReportRecorder reports;
    InternalError e = CatchInternalError([&] { setup.Installer().RunMainInstaller(false); });
    EXPECT_EQ(6, e.location);
    EXPECT_EQ(0x8004006Bu, e.hr);
    e = CatchInternalError([&] { setup.Installer().RunMaintenanceInstaller(); });
    EXPECT_EQ(5, e.location);
    EXPECT_EQ(0x8004006Bu, e.hr);
    EXPECT_TRUE(g_started.empty());
}

// The runtime installer named in SETUP.INI, from the source folder (here a
// temporary copy under a folder with blanks), its root, or as written.
TEST(SetupSteps, RuntimeInstallerCommandLines) {
    const std::string copy = "C:\\Documents and Settings\\km\\Temp\\ODSK1\\";
    const struct {
        const char* configured;
        std::string command;  // "": internal error 7, 0x8004006B
    } cases[] = {
        {"sub\\instmsiw.exe /c", "\"" + copy + "sub\\instmsiw.exe\" /c /Q"},
        {"\"sub dir\\instmsiw.exe\" /c", "\"" + copy + "sub dir\\instmsiw.exe\" /c /Q"},
        {"\\rt\\instmsiw.exe", "\"C:\\rt\\instmsiw.exe\" /Q"},
        {"D:\\rt\\instmsiw.exe /c", "D:\\rt\\instmsiw.exe /c /Q"},
        {"", "\"" + copy + "INSNTMSI.EXE\" /Q"},
        {"sub\\in\"st.exe /c", ""},
    };
    for (const auto& c : cases) {
        SetupRun setup(std::string("NTMsiInstaller=") + c.configured, "", "/qn");
        ASSERT_TRUE(setup.Parsed()) << c.configured;
        ASSERT_TRUE(setup.Installer().CheckPlatform());
        setup.CommandLine().SetSourceFolder(copy);
        StartRecorder recorder;
        ReportRecorder reports;
        const InternalError e = CatchInternalError([&] { setup.Installer().InstallWindowsInstaller(); });
        if (c.command.empty()) {
            EXPECT_EQ(7, e.location) << c.configured;
            EXPECT_EQ(0x8004006Bu, e.hr) << c.configured;
            EXPECT_TRUE(g_started.empty()) << c.configured;
        } else {
            EXPECT_EQ(0, e.location) << c.configured;
            ASSERT_EQ(1u, g_started.size()) << c.configured;
            EXPECT_EQ(c.command, g_started[0]) << c.configured;
        }
    }
}

TEST(SetupSteps, NestedSetupCommandLines) {
    const struct {
        const char* arguments;
        const char* nested;  // the entry's arguments
        const char* command;  // after the quoted program
        bool suppressed;
    } cases[] = {
        {"", "@NESTED.INI /qb \"{ProductName}\"", " @NESTED.INI /qb \"Keepmark Test\" /~-", false},
        {"/qn /l*v s.log REBOOT=S", "@NESTED.INI", " @NESTED.INI /qn /L*v s.log REBOOT=S /~-", true},
        {"/qb", "@NESTED.INI /Q /~", " @NESTED.INI /Q /~", false},
        {"/qb REBOOT=ReallySuppress", "@NESTED.INI", " @NESTED.INI /qb REBOOT=ReallySuppress /~-", true},
        // "/Q" inside a value is no UI level; the REBOOT value's case does not matter.
        {"/qb REBOOT=reallysuppress", "@NESTED.INI DIR=C:/Quarterly",
         " @NESTED.INI DIR=C:/Quarterly /qb REBOOT=reallysuppress /~-", true},
    };
    // The nested setup starts from the temporary copy, under a folder with blanks.
    const std::string copy = "C:\\Documents and Settings\\km\\Temp\\ODSK1\\";
    for (const auto& c : cases) {
        SetupRun setup(std::string("NestedInstall={00000000-0000-0000-0000-00000000AAAA},") + c.nested + ",", "",
                    c.arguments);
        ASSERT_TRUE(setup.Parsed()) << c.arguments;
        SetupRun::ScratchWrite(setup.Folder() + "NESTED.INI", "[ProductInformation]\r\n");
        std::filesystem::copy_file(Packages() + "full.msi", setup.Folder() + "full.msi");
        LogRecorder log;
        bool suppress = !c.suppressed;
        ASSERT_TRUE(setup.Installer().FindNestedInstall(suppress)) << c.nested;
        EXPECT_EQ(c.suppressed, suppress) << c.arguments;
        setup.CommandLine().SetSourceFolder(copy);
        StartRecorder recorder;
        ASSERT_TRUE(setup.Installer().LaunchNestedInstaller());
        ASSERT_EQ(1u, g_started.size());
        EXPECT_EQ("\"" + copy + "SETUP.EXE\"" + setup.Expand(c.command), g_started[0]) << c.arguments;
        EXPECT_TRUE(Logged(log, "Looking for nested install setup configuration file at: " + setup.Folder() +
                                    "NESTED.INI"));
    }
    // A nested setup that does not start only answers false.
    SetupRun setup("NestedInstall={00000000-0000-0000-0000-00000000AAAA},@NESTED.INI,", "", "/qn");
    SetupRun::ScratchWrite(setup.Folder() + "NESTED.INI", "[ProductInformation]\r\n");
    std::filesystem::copy_file(Packages() + "full.msi", setup.Folder() + "full.msi");
    bool suppress = false;
    ASSERT_TRUE(setup.Installer().FindNestedInstall(suppress));
    StartRecorder refusing(true);
    EXPECT_FALSE(setup.Installer().LaunchNestedInstaller());
    EXPECT_EQ(nullptr, LastLaunchedProcess());
}

// An application's top-level window on a thread of its own: one that closes
// when asked, one that reads its messages but ignores WM_CLOSE, or one that
// hangs (its thread blocks without reading them).
class AppWindow {
public:
    enum Behaviour { kCloses, kIgnoresClose, kHangs };
    static constexpr char kClass[] = "KmStepsAppWindow";
    explicit AppWindow(Behaviour behaviour) : thread_([this, behaviour] { Run(behaviour); }) { ready_.wait(); }
    ~AppWindow() { release_.set(); }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CLOSE && ::GetWindowLongPtrA(window, GWLP_USERDATA) == kIgnoresClose) return 0;
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    void Run(Behaviour behaviour) {
        WNDCLASSA type{};
        type.lpfnWndProc = Proc;
        type.hInstance = ::GetModuleHandleA(nullptr);
        type.lpszClassName = kClass;
        ::RegisterClassA(&type);  // a second time fails harmlessly
        HWND window = ::CreateWindowA(kClass, "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, type.hInstance, nullptr);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, behaviour);
        ready_.set();
        if (behaviour != kHangs) {
            const HANDLE release = release_.get();
            while (::MsgWaitForMultipleObjects(1, &release, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
                for (MSG message; ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);) ::DispatchMessageA(&message);
        } else {
            release_.wait();
        }
        if (::IsWindow(window)) ::DestroyWindow(window);
    }

    win::Event ready_, release_;
    win::Thread thread_;
};

// Closing an application: one that answers WM_CLOSE is closed; one that
// ignores it stays, and a hung one is given up on in the same way (setup
// does not hang with it): a quiet run then ends with 1603, a run that asks
// shows message 8 until the user answers No (1602).
TEST(SetupSteps, ShutDownApplications) {
    const struct {
        AppWindow::Behaviour behaviour;
        const char* arguments;
        std::deque<int> answers;
        std::uint32_t status;
        std::size_t questions;
    } cases[] = {
        {AppWindow::kCloses, "/qn", {}, 0, 0},
        {AppWindow::kIgnoresClose, "/qn", {}, 1603, 0},
        {AppWindow::kHangs, "/qn", {}, 1603, 0},
        {AppWindow::kIgnoresClose, "", {IDYES, IDNO}, 1602, 2},
        {AppWindow::kHangs, "/qb", {IDNO}, 1602, 1},
    };
    for (const auto& c : cases) {
        SetupRun setup("", std::string("[ShutdownApplication]\r\n") + AppWindow::kClass + ",100\r\n", c.arguments);
        ASSERT_TRUE(setup.Parsed());
        AppWindow application(c.behaviour);
        ASSERT_NE(nullptr, ::FindWindowA(AppWindow::kClass, nullptr));
        DialogDriver driver({}, c.answers);
        std::uint32_t status = 0;
        try {
            setup.Installer().ShutDownApplications();
        } catch (const SetupStatus& s) {
            status = s.code;
        }
        EXPECT_EQ(c.status, status) << c.behaviour << c.arguments;
        EXPECT_EQ(c.behaviour == AppWindow::kCloses, ::FindWindowA(AppWindow::kClass, nullptr) == nullptr)
            << c.behaviour;
        ASSERT_EQ(c.questions, driver.boxes.size()) << c.behaviour << c.arguments;
        for (const auto& box : driver.boxes) EXPECT_TRUE(Shows(box, MessageText(kMsgApplicationRunning))) << c.behaviour;
    }
}

// The nested setup's end decides the run's: success goes on, a restart it
// started ends it with 1641, one it needs but did not start with 3010, any
// other status ends it with that status.
TEST(SetupSteps, TheNestedSetupsStatus) {
    const struct {
        DWORD exit;
        std::uint32_t status;  // 0: the run goes on
        int copyState;
        const char* line;
    } cases[] = {
        {0, 0, CSetupCommandLine::kCopyNone, "Nested installer was launched"},
        {1603, 1603, CSetupCommandLine::kCopyNone, "Exiting due to failure of the nested installer: 00000643"},
        {1641, 1641, CSetupCommandLine::kCopyNone, "Exiting due to reboot after launching the nested installer"},
        {3010, 3010, CSetupCommandLine::kCopyNone, "Exiting with a reboot required after launching the nested installer"},
        {kStatusIntermediateReboot, 1641, CSetupCommandLine::kCopyFailed,
         "Exiting due to intermediate reboot after launching the nested installer"},
    };
    for (const auto& c : cases) {
        SetupRun setup("NestedInstall={00000000-0000-0000-0000-00000000AAAA},@NESTED.INI,", "", "/qn");
        SetupRun::ScratchWrite(setup.Folder() + "NESTED.INI", "[ProductInformation]\r\n");
        std::filesystem::copy_file(Packages() + "full.msi", setup.Folder() + "full.msi");
        bool suppress = false;
        ASSERT_TRUE(setup.Installer().FindNestedInstall(suppress));
        StartRecorder recorder(false, &c.exit);
        LogRecorder log;
        std::uint32_t status = 0;
        try {
            setup.Installer().RunNestedInstaller();
        } catch (const SetupStatus& s) {
            status = s.code;
        }
        EXPECT_EQ(c.status, status) << c.exit;
        EXPECT_EQ(1u, g_started.size()) << c.exit;
        EXPECT_EQ(c.copyState, setup.CommandLine().GetCopyState()) << c.exit;
        EXPECT_TRUE(Logged(log, c.line)) << c.exit;
    }
}

// Media of older versions: packages and PCONFIG.DCF files with HISTORY.BLD
// beside them, in a folder tree.
class UpgradeMedia : public ::testing::Test {
protected:
    void SetUp() override { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { ::CoUninitialize(); }
    // The package being installed is plain.msi, version 4.5.
    static std::unique_ptr<SetupRun> Make(const std::string& conditions, const std::string& arguments = "/qn") {
        auto setup = std::make_unique<SetupRun>("", "[UpgradeConditions]\r\n" + conditions + "\r\n", arguments);
        EXPECT_TRUE(setup->Parsed());
        EXPECT_TRUE(setup->Installer().LoadPackage(Packages() + "plain.msi"));
        return setup;
    }
    static std::string Media(const ScratchFolder& root, const std::string& relative) {
        const std::string folder = root.Folder() + relative;
        std::filesystem::create_directories(folder);
        return folder;
    }
    static void Package(const std::string& folder, const char* name = "full.msi") {
        std::filesystem::copy_file(Packages() + name, folder + "\\" + name);
    }
    static void History(const std::string& folder, const char* code) {
        SetupRun::ScratchWrite(folder + "\\HISTORY.BLD", std::string("build\r\n2001-06-01\r\n") + code + "\r\n");
    }
    static void Config(const std::string& folder, const std::string& plain) {
        std::string bytes = plain;
        ConfigCipher().encodeBlock(reinterpret_cast<std::uint8_t*>(&bytes[0]), bytes.size());
        SetupRun::ScratchWrite(folder + "\\PCONFIG.DCF", bytes);
    }
};

TEST_F(UpgradeMedia, WhatQualifies) {
    using Make_ = std::function<void(const ScratchFolder&)>;
    const struct {
        const char* name;
        Make_ make;
        bool qualifies;
    } cases[] = {
        {"package and history", [](const ScratchFolder& r) { auto f = Media(r, "disk"); Package(f); History(f, "PRO"); }, true},
        {"no history", [](const ScratchFolder& r) { Package(Media(r, "disk")); }, false},
        {"history of another OEM", [](const ScratchFolder& r) { auto f = Media(r, "disk"); Package(f); History(f, "DEL"); }, false},
        {"four-letter code", [](const ScratchFolder& r) { auto f = Media(r, "disk"); Package(f); History(f, "PROX"); }, false},
        {"deep in the tree", [](const ScratchFolder& r) { auto f = Media(r, "tree\\disk1\\setup"); Package(f); History(f, "PRO"); }, true},
        {"in a dot folder", [](const ScratchFolder& r) { auto f = Media(r, "tree\\.old"); Package(f); History(f, "PRO"); }, false},
        {"a text named .MSI", [](const ScratchFolder& r) {
             auto f = Media(r, "disk");
             SetupRun::ScratchWrite(f + "\\BROKEN.MSI", "not a package");
             History(f, "PRO");
         }, false},
        {"configuration file", [](const ScratchFolder& r) {
             auto f = Media(r, "disk");
             Config(f, "[All]\r\nMain EXE=KmOldTray\r\nVersion=1.2\r\n");
         }, true},
        {"configuration of the version being installed", [](const ScratchFolder& r) {
             Config(Media(r, "disk"), "[All]\r\nMain EXE=KmOldTray\r\nVersion=4.5\r\n");
         }, false},
        {"configuration without a version", [](const ScratchFolder& r) {
             Config(Media(r, "disk"), "[All]\r\nMain EXE=KmOldTray\r\n");
         }, false},
    };
    auto setup = Make(std::string(kFullCode) + ",1.0-2.0,REMOVE,PRO\r\nKmOldTray,1.0-,,");
    for (const auto& c : cases) {
        ScratchFolder root;
        c.make(root);
        ReportRecorder reports;
        EXPECT_EQ(c.qualifies, setup->Installer().IsUpgradeMedia(root.Folder())) << c.name;
        std::string folder = root.Folder();
        folder.pop_back();  // without the final separator too
        EXPECT_EQ(c.qualifies, setup->Installer().IsUpgradeMedia(folder)) << c.name;
        EXPECT_TRUE(reports.reports.empty()) << c.name;  // a broken package is no error
    }
}

// The search stays bounded: not down a tree of any depth.
TEST_F(UpgradeMedia, ADeepTreeEnds) {
    auto setup = Make(std::string(kFullCode) + ",1.0-2.0,,");
    ScratchFolder deep;
    std::string relative;
    for (int i = 0; i < 20; ++i) relative += "d\\";
    const std::string bottom = Media(deep, relative);
    Package(bottom);
    EXPECT_FALSE(setup->Installer().IsUpgradeMedia(deep.Folder()));
    Package(Media(deep, "d\\d\\d"));  // a few folders down is still found
    EXPECT_TRUE(setup->Installer().IsUpgradeMedia(deep.Folder()));
}

TEST_F(UpgradeMedia, TheRootOfADrive) {
    if (::GetDriveTypeA("M:\\") == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "run without the M: drive";
    auto setup = Make(std::string(kFullCode) + ",1.0-2.0,,");
    EXPECT_TRUE(setup->Installer().IsUpgradeMedia("M:\\"));
    EXPECT_TRUE(setup->Installer().IsUpgradeMedia("M:"));
    auto other = Make(std::string(kFullCode) + ",1.3-,,");
    EXPECT_FALSE(other->Installer().IsUpgradeMedia("M:\\"));
}

TEST_F(UpgradeMedia, TheVersionBeingInstalledNeverQualifies) {
    ScratchFolder root;
    const std::string folder = Media(root, "disk");
    Package(folder, "plain.msi");
    auto setup = Make("{6A1F3C70-5B2D-4E8A-9C11-3D2B7E4F0B01},,,");
    EXPECT_FALSE(setup->Installer().IsUpgradeMedia(folder));
    EXPECT_TRUE(setup->Installer().MatchUpgradeCondition("{6A1F3C70-5B2D-4E8A-9C11-3D2B7E4F0B01}", "4.4", ""));
}

// The quiet run that would ask for the disk ends as every quiet question
// does: nothing shown, status 1603.
TEST_F(UpgradeMedia, AQuietRunWithoutAnOldProductEndsWith1603) {
    for (const char* level : {"/qn", "/qb-", "/qn+"}) {
        auto setup = Make(std::string(kFullCode) + ",1.0-2.0,,", level);
        DialogDriver driver({}, {});
        LogRecorder log;
        std::uint32_t status = 0;
        try {
            setup->Installer().CheckUpgradeConditions();
        } catch (const SetupStatus& s) {
            status = s.code;
        }
        EXPECT_EQ(1603u, status) << level;
        EXPECT_TRUE(driver.boxes.empty()) << level;
        EXPECT_EQ(0, driver.pickers) << level;
        EXPECT_EQ("Checking upgrade conditions", log.lines.at(0));
    }
}

TEST_F(UpgradeMedia, TheUserShowsTheOldDisk) {
    ScratchFolder root;
    const std::string media = Media(root, "disk");
    Package(media);
    History(media, "PRO");
    const std::string empty = Media(root, "empty");
    auto setup = Make(std::string(kFullCode) + ",1.0-2.0,,PRO", "");
    const std::vector<std::string> names = {"_PRODUCT_NAME_,Plain Test", "_PRODUCT_VERSION_,4.5"};
    {
        // A wrong folder first: the two messages again, then the right one.
        DialogDriver driver({empty, media}, {IDOK, IDOK, IDOK, IDOK}, L"upgrade-media-");
        setup->Installer().CheckUpgradeConditions();
        EXPECT_EQ(2, driver.pickers);
        ASSERT_EQ(4u, driver.boxes.size());
        EXPECT_TRUE(Shows(driver.boxes[0], MessageText(kMsgNoUpgradableVersion, names)));
        EXPECT_TRUE(Shows(driver.boxes[1], MessageText(kMsgInsertUpgradeDisk, names)));
        EXPECT_TRUE(Shows(driver.boxes[2], MessageText(kMsgNoUpgradableVersion, names)));
    }
    {
        // Cancel at the second question: no disk, message 7 as an error, 1603.
        DialogDriver driver({empty}, {IDOK, IDOK, IDOK, IDCANCEL, IDOK});
        std::uint32_t status = 0;
        try {
            setup->Installer().CheckUpgradeConditions();
        } catch (const SetupStatus& s) {
            status = s.code;
        }
        EXPECT_EQ(1603u, status);
        EXPECT_EQ(1, driver.pickers);
        EXPECT_EQ(5u, driver.boxes.size());
    }
    {
        // The picker cancelled.
        DialogDriver driver({}, {IDOK, IDOK, IDOK});
        EXPECT_FALSE(setup->Installer().PromptForUpgradeMedia());
        EXPECT_EQ(1, driver.pickers);
        EXPECT_EQ(2u, driver.boxes.size());
    }
}

// A command line as the started program sees it: the system's split into
// words, quotes taken off. The first is the program CreateProcess starts.
std::vector<std::string> Words(const std::string& command) {
    const int n = ::MultiByteToWideChar(CP_ACP, 0, command.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, command.c_str(), -1, &wide[0], n);
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> result;
    for (int i = 0; words && i < count; ++i) {
        char narrow[1024] = {};
        ::WideCharToMultiByte(CP_ACP, 0, words[i], -1, narrow, sizeof narrow, nullptr, nullptr);
        result.push_back(narrow);
    }
    ::LocalFree(words);
    return result;
}

// Blanks in the source folder (where the package stays), in the temporary
// copy (where the nested setup and the runtime installer start from), and in
// both: every program setup starts is named by its whole path in quotes, so
// the system starts that program and no shorter part of the path, and every
// argument reaches it whole.
TEST(SetupSteps, BlanksInEveryPath) {
    const std::string nested = "kmnested-" + std::to_string(::GetCurrentProcessId()) + ".INI";
    SetupRun::ScratchWrite(ProgramFolder() + nested, "[ProductInformation]\r\n");
    const std::string system = SystemFolder();
    const struct {
        const char* sourceFolder;
        const char* copy;
    } cases[] = {
        {"steps with blanks", "C:\\Temp Dir\\ODSK1\\"},
        {"steps with blanks", "C:\\TEMP\\ODSK1\\"},
        {"steps", "C:\\Temp Dir\\ODSK1\\"},
    };
    for (const auto& c : cases) {
        SetupRun setup("NestedInstall={00000000-0000-0000-0000-00000000AAAA}," + nested +
                           ",\r\nNTMsiInstaller=\"sub dir\\instmsiw.exe\" /c",
                       "", "/qn PROP=\"a b\"", "full.msi", c.sourceFolder);
        ASSERT_TRUE(setup.Parsed()) << c.sourceFolder;
        std::filesystem::copy_file(Packages() + "full.msi", setup.Folder() + "full.msi");
        ASSERT_TRUE(setup.Installer().CheckPlatform());
        bool suppress = false;
        ASSERT_TRUE(setup.Installer().FindNestedInstall(suppress));
        setup.CommandLine().SetSourceFolder(c.copy);
        StartRecorder recorder;
        setup.Installer().RunMainInstaller(false);
        setup.Installer().RunMaintenanceInstaller();
        ASSERT_TRUE(setup.Installer().LaunchNestedInstaller());
        setup.Installer().InstallWindowsInstaller();
        const std::string package = setup.Folder() + "full.msi";
        const std::vector<std::vector<std::string>> expected = {
            {system + "MSIEXEC.EXE", "/i", package, "/qn", "PROP=a b", "SETUPLANGID=" + std::to_string(SetupLanguageId())},
            {system + "MSIEXEC", "/fomus", package, "/qn", "PROP=a b"},
            {std::string(c.copy) + "SETUP.EXE", nested, "/qn", "PROP=a b", "/~-"},
            {std::string(c.copy) + "sub dir\\instmsiw.exe", "/c", "/Q"},
        };
        ASSERT_EQ(expected.size(), g_started.size()) << c.sourceFolder << " " << c.copy;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ('"', g_started[i][0]) << g_started[i];
            EXPECT_EQ(expected[i], Words(g_started[i])) << g_started[i];
        }
    }
    std::filesystem::remove(ProgramFolder() + nested);
}

// An uninstaller's restart request. MSIEXEC is told the user's REBOOT
// (suppressed in any spelling MSIEXEC reads): its 3010 then starts no
// restart, and the run ends with 3010 once done. Otherwise a 3010 asks the
// worker for the restart; another uninstaller is not told, so its 3010 asks
// too.
TEST(SetupSteps, UninstallCommandsAndRestarts) {
    const std::string msiexec = "\"" + SystemFolder() + "MSIEXEC\" /x {00000000-0000-0000-0000-00000000BBBB}";
    enum Outcome { kDone, kRefused, kAsksForRestart };
    const struct {
        const char* arguments;
        std::string command;
        DWORD exit;
        Outcome outcome;
        std::string started;
        bool restartDue;
    } cases[] = {
        {"/qn REBOOT=S", msiexec, 3010, kDone, msiexec + " /qn REBOOT=S", true},
        {"/qn REBOOT=ReallySuppress", msiexec, 3010, kDone, msiexec + " /qn REBOOT=R", true},
        {"/qb reboot=reallysuppress", msiexec, 3010, kDone, msiexec + " /qb REBOOT=R", true},
        {"/qn REBOOT=s", msiexec, 0, kDone, msiexec + " /qn REBOOT=S", false},
        {"/qn", msiexec, 3010, kAsksForRestart, msiexec + " /qn", false},
        {"/qn REBOOT=Force", msiexec, 3010, kAsksForRestart, msiexec + " /qn", false},
        {"/qn REBOOT=S", msiexec + " REBOOT=F", 3010, kAsksForRestart, msiexec + " REBOOT=F /qn", false},
        {"/qn REBOOT=S", "un.exe /x", 3010, kAsksForRestart, "un.exe /x", false},
        {"/qn REBOOT=S", msiexec, 1602, kRefused, msiexec + " /qn REBOOT=S", false},
    };
    for (const auto& c : cases) {
        SetupRun setup("", "", c.arguments);
        ASSERT_TRUE(setup.Parsed()) << c.arguments;
        StartRecorder recorder(false, &c.exit);
        Outcome outcome = kRefused;
        try {
            if (setup.Installer().RunUninstallCommand(c.command)) outcome = kDone;
        } catch (const RestartNeeded&) {
            outcome = kAsksForRestart;
        }
        EXPECT_EQ(c.outcome, outcome) << c.arguments << " " << c.command << " " << c.exit;
        ASSERT_EQ(1u, g_started.size()) << c.arguments;
        EXPECT_EQ(c.started, g_started[0]) << c.arguments;
        EXPECT_EQ(c.restartDue, setup.Installer().RestartDue()) << c.arguments << " " << c.command << " " << c.exit;
    }
}

// full.msi installed for real while a test runs.
class InstalledProduct : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0u, RunMsiexec("/i \"" + Packages() + "full.msi\" /qn")); }
    void TearDown() override { RunMsiexec(std::string("/x ") + kFullCode + " /qn"); }
    static bool Installed() {
        std::string name, command;
        return LookupUninstallEntry(kFullCode, name, command);
    }
};

// The installed product from another package (another build: another package
// code) is removed before the install; the same package is not, also when
// its package code is written in lower case.
TEST_F(InstalledProduct, TheSameProductFromAnotherPackage) {
    ScratchFolder folder;
    const std::string lower = folder.Path("lower.msi");
    ASSERT_TRUE(CopyWithLowerCasePackageCode(Packages() + "full.msi", lower));
    const struct {
        std::string package;
        bool removed;
    } cases[] = {
        {Packages() + "full.msi", false},
        {lower, false},
        {Packages() + "full2.msi", true},  // last: it removes the product
    };
    for (const auto& c : cases) {
        SetupRun setup("", "", "/qn");
        ASSERT_TRUE(setup.Installer().LoadPackage(c.package)) << c.package;
        StartRecorder recorder(false, nullptr, true);
        EXPECT_TRUE(setup.Installer().UninstallPreviousVersions()) << c.package;
        if (c.removed) {
            ASSERT_EQ(1u, g_started.size());
            EXPECT_EQ("\"" + SystemFolder() + "MSIEXEC\" /x " + kFullCode + " /qn", g_started[0]);
        } else {
            EXPECT_TRUE(g_started.empty()) << c.package;
        }
        EXPECT_EQ(!c.removed, Installed()) << c.package;
    }
}

// Post-install programs: an installed component's key path is started by its
// whole path (under "Program Files", with its blank); a component that is not
// installed names no program, which the system refuses to start: internal
// error 26 with the system's error.
TEST_F(InstalledProduct, PostInstallPrograms) {
    const std::string installed = "{6A1F3C70-5B2D-4E8A-9C11-3D2B7E4F0A03}";  // readme.txt
    {
        SetupRun setup("", "[LaunchApplications]\r\n" + installed + ",/tray now\r\n", "/qn");
        ASSERT_TRUE(setup.Installer().LoadPackage(Packages() + "full.msi"));
        StartRecorder recorder;
        setup.Installer().LaunchPostInstallApplications();
        ASSERT_EQ(1u, g_started.size());
        const std::vector<std::string> words = Words(g_started[0]);
        ASSERT_EQ(3u, words.size()) << g_started[0];
        EXPECT_EQ('"', g_started[0][0]);
        EXPECT_NE(std::string::npos, words[0].find("\\Program Files\\")) << words[0];
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(words[0].c_str())) << words[0];
        EXPECT_EQ("/tray", words[1]);
    }
    SetupRun setup("", "[LaunchApplications]\r\n{00000000-0000-0000-0000-000000000000},/tray\r\n", "/qn");
    ASSERT_TRUE(setup.Installer().LoadPackage(Packages() + "full.msi"));
    StartRecorder recorder(false, nullptr, true);
    ReportRecorder reports;
    const InternalError e = CatchInternalError([&] { setup.Installer().LaunchPostInstallApplications(); });
    EXPECT_EQ(26, e.location);
    EXPECT_EQ(0x80070000u, e.hr & 0xFFFF0000u) << std::hex << e.hr;
    EXPECT_NE(0x80070000u, e.hr);
    ASSERT_EQ(1u, g_started.size());
    EXPECT_EQ("\"\" /tray", g_started[0]);
}

}  // namespace
