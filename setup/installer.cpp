/*
 * Runs the steps of setup around the package itself: checking the platform, stopping for or
 * removing incompatible applications, previous versions and running applications, copying the
 * source to a temporary folder, and checking, verifying and installing the Windows Installer
 * runtime. CInstaller reaches the parsed command line and SETUP.INI data through Command, so
 * SetCommandLine must come before any step. platformId_, set by CheckPlatform, picks the runtime
 * installer and digest used later. Steps end setup by throwing SetupStatus (1603 when setup cannot
 * go on, 1602 when the user declines or a removal fails), RestartNeeded or internal errors.
 */
#include "installer.h"

#include <commctrl.h>

#include <cstdio>
#include <vector>

#include "external/pwlsrv/core/encoding.h"
#include "external/pwlsrv/crypto.h"
#include "httpclient/ovhttp.h"
#include "setup/core/internal_error.h"
#include "setup/message_dialog.h"
#include "setup/core/messages.h"
#include "setup/core/platform_rule.h"
#include "setup/registry_values.h"
#include "setup/restart.h"
#include "setup/core/run_status.h"
#include "setup/core/setup_entries.h"
#include "setup/setup_files.h"
#include "setup/setup_language.h"
#include "setup/core/setup_log.h"
#include "setup/setup_resource.h"
#include "setup/core/value_syntax.h"
#include "setup/wide_calls.h"
#include "win32/wow64.h"

namespace {

// Addresses of the runtime installers when SETUP.INI names none: the
// platform vendor's redistributables of Windows Installer 2.0.
const char kRuntime9xAddress[] =
    "http://download.microsoft.com/download/WindowsInstaller/Install/2.0/W9XMe/EN-US/InstMsiA.exe";
const char kRuntimeNtAddress[] =
    "http://download.microsoft.com/download/WindowsInstaller/Install/2.0/NT45/EN-US/InstMsiW.exe";

// Far above any runtime installer; a larger file is not the one named.
constexpr std::uint64_t kMaxRuntimeInstallerBytes = 256u * 1024 * 1024;

// Process handle of the last program StartTrackedProcess started without waiting. Here it is
// closed only when it is replaced or cleared.
HANDLE g_lastProcess = nullptr;
// When set, it starts every step process in place of WideCreateProcess.
ProcessStarter g_starter = nullptr;




// The progress bar of the waiting dialog follows a download. The bar belongs
// to the UI thread, which may be waiting for this worker (at the end of the
// session): it is only posted to, never sent to.
int DownloadProgress(const char*, int total, int done, int status, int, int value) {
    // value carries the waiting dialog's handle, which DownloadWindowsInstaller passes in as an
    // int. With no window or no bar, the download just goes on.
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(value));
    if (!window) return 200;
    HWND bar = ::GetDlgItem(window, IDC_PROGRESS);
    if (!bar) return 200;
    // The style bit is read so the bar is only shown or hidden when its state changes.
    // ShowWindowAsync posts rather than sends.
    const bool visible = (::GetWindowLongW(bar, GWL_STYLE) & WS_VISIBLE) != 0;
    // Statuses 101 and 104 with a known total move the bar, and any other status hides it.
    // Example: 3000 of 12000 bytes sets position 25.
    if ((status == 101 || status == 104) && total != 0) {
        if (!visible) ::ShowWindowAsync(bar, SW_SHOWNA);
        const unsigned percent = static_cast<unsigned>(done) * 100u / static_cast<unsigned>(total);
        ::PostMessageW(bar, PBM_SETPOS, percent, 0);
    } else if (visible) {
        ::ShowWindowAsync(bar, SW_HIDE);
    }
    ::InvalidateRect(window, nullptr, TRUE);
    return 200;
}

}  // namespace

HANDLE LastLaunchedProcess() { return g_lastProcess; }
void SetLastLaunchedProcess(HANDLE process) { g_lastProcess = process; }

// Clearing the handle after closing it keeps a second call from closing it again.
void CloseLastLaunchedProcess() {
    if (g_lastProcess) ::CloseHandle(g_lastProcess);
    g_lastProcess = nullptr;
}

// Returns the starter it replaces so a caller can put it back; nullptr restores WideCreateProcess.
ProcessStarter SetProcessStarter(ProcessStarter starter) {
    const ProcessStarter previous = g_starter;
    g_starter = starter;
    return previous;
}

BOOL StartStepProcess(LPCSTR command, LPCSTR folder, PROCESS_INFORMATION* info) {
    return g_starter ? g_starter(command, folder, info) : WideCreateProcess(command, folder, info);
}

// The old handle is closed only once the new process has started, so a failed start leaves
// LastLaunchedProcess as it was. The thread handle is not needed and is closed at once.
bool StartTrackedProcess(const std::string& command) {
    SetupLog("Command Line = " + command);
    PROCESS_INFORMATION info{};
    if (!StartStepProcess(command.c_str(), nullptr, &info)) return false;
    CloseLastLaunchedProcess();
    SetLastLaunchedProcess(info.hProcess);
    ::CloseHandle(info.hThread);
    return true;
}

// A path holding a quote cannot be wrapped in quotes, so it raises a malformed-value internal
// error at the caller's location instead.
std::string QuotedPath(const std::string& path, unsigned location) {
    if (Contains(path, "\"")) RaiseInternalError(location, kHrMalformed);
    return "\"" + path + "\"";
}

// The mutex name comes from a string resource. Only whether the mutex exists counts, so the handle
// is closed at once; a missing resource or mutex means no prompt.
bool IsMsiPromptingForDisk() {
    SetupLog("Checking if __MsiPromptForCD mutex is set");
    wchar_t name[64] = {};
    if (!::LoadStringW(::GetModuleHandleW(nullptr), IDS_MSI_PROMPT_FOR_CD, name, 64)) return false;
    HANDLE mutex = ::OpenMutexW(SYNCHRONIZE, FALSE, name);
    if (!mutex) return false;
    ::CloseHandle(mutex);
    return true;
}

// Looks first in the machine's Uninstall keys through OpenOtherProductKey, which also reports the
// registry view, and then in the user's. An entry counts only with a DisplayName. A Windows
// Installer entry gets an MSIEXEC /x command built from the system folder, or an empty command
// while still returning true when NoRemove is set; the removal steps treat an empty command as a
// product they cannot remove. Other entries need an UninstallString, or the result is false.
bool LookupUninstallEntry(const std::string& key, std::string& displayName, std::string& command) {
    displayName.clear();
    command.clear();
    if (key.empty()) return false;
    const std::string path = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
    // Another product's entry: a 64-bit product's is in the 64-bit view.
    win::RegKey owner;
    win::RegistryView view = win::RegistryView::Own;
    if (win::OpenOtherProductKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &owner, &view) != ERROR_SUCCESS &&
        win::OpenRegKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ, win::RegistryView::Own, &owner) != ERROR_SUCCESS)
        return false;
    HKEY handle = owner.get();
    bool found = ReadRegString(handle, "DisplayName", displayName);
    DWORD flag = 0;
    if (found && ReadRegDword(handle, "WindowsInstaller", flag) && flag != 0) {
        DWORD noRemove = 0;
        if (!(ReadRegDword(handle, "NoRemove", noRemove) && noRemove != 0)) {
            char system[MAX_PATH] = {};
            WideGetSystemDirectory(system, MAX_PATH);
            std::string folder = system;
            // Example: system folder C:\Windows\System32 and key {P} give
            // "C:\Windows\System32\MSIEXEC" /x {P}.
            if (!folder.empty() && folder.back() != '\\') folder += '\\';
            // The 32-bit MSIEXEC removes a 64-bit product too: the service does the work.
            command = "\"" + folder + "MSIEXEC\" /x " + key;  // a system folder holds no quote
        }
    } else if (found) {
        // A 64-bit program's uninstaller in the system folder is started
        // through Sysnative, not as the 32-bit copy WoW64 would substitute.
        found = ReadRegString(handle, "UninstallString", command);
        if (found) command = win::ProductPath(command, false, view, win::PathUse::Open);
    }
    return found;
}

CInstaller::CInstaller(HWND window, HANDLE endSession) : window_(window), endSession_(endSession) {
    char module[MAX_PATH] = {};
    WideGetModuleFileName(nullptr, module, MAX_PATH);
    std::string folder = module;
    // With no backslash, find_last_of gives npos, and npos + 1 wraps to 0, erasing everything.
    // Example: C:\Setup\SETUP.EXE leaves C:\Setup\.
    folder.erase(folder.find_last_of('\\') + 1);
    sourceFolder_ = packageFolder_ = folder;
    RaiseInternalError(0, 0, window);
}

void CInstaller::SetCommandLine(CSetupCommandLine* commandLine) {
    commandLine_ = commandLine;
    if (!commandLine) return;
    const std::string& name = commandLine->GetSetupFileName();
    const std::size_t slash = name.find_last_of('\\');
    if (slash != std::string::npos) packageFolder_ += name.substr(0, slash + 1);
}

CSetupCommandLine& CInstaller::Command(unsigned location) {
    // Every step reaches the command line here. A step run before SetCommandLine raises a
    // missing-argument internal error at its own location.
    if (!commandLine_) RaiseInternalError(location, kHrMissingArgument);
    return *commandLine_;
}

bool CInstaller::NoQuestions() const { return commandLine_ && commandLine_->AsksNoQuestions(); }

int CInstaller::Ask(unsigned message, unsigned caption, UINT style, const std::string& name) {
    std::vector<std::string> pairs;
    // Pairs are "placeholder,value" texts; an empty name leaves the message untouched.
    if (!name.empty()) pairs.push_back("_PRODUCT_NAME_," + name);
    return AskReplacing(message, caption, style, pairs);
}

int CInstaller::AskReplacing(unsigned message, unsigned caption, UINT style, const std::vector<std::string>& pairs) {
    // A quiet run never waits for a box nobody is there to answer; every
    // question ends such a run the way "No" does.
    if (NoQuestions()) return IDNO;
    std::string text = SetupMessage(message);
    if (!pairs.empty()) ReplacePlaceholders(pairs, text);
    // MB_SETFOREGROUND is added to every style so the box comes in front.
    return SetupMessageBox(window_, text, SetupMessage(caption), style | MB_SETFOREGROUND);
}

bool CInstaller::CheckPlatform() {
    SetupLog("Checking if platform qualifies for installation");
    OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof version;
    bool extended = true;
    // The extended structure is tried first. When GetVersionExA rejects its size, the plain size
    // is used and extended is false. The service-pack numbers then stay 0 from the zeroed
    // structure, and only szCSDVersion describes the service pack.
    if (!::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
        version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        extended = false;
        if (!::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)))
            RaiseInternalError(kLocPlatform, HResultFromSystemError(::GetLastError()));
    }
    platformId_ = static_cast<int>(version.dwPlatformId);
    const CSetupData& data = Command(kLocPlatform).GetSetupData();
    bool server = false;
    // Only NT gets the server check. 9x and Win32s pass, and any other platform raises an
    // unexpected-value internal error.
    if (platformId_ == VER_PLATFORM_WIN32_NT) {
        const std::string& allow = data.GetAllowNTServer();
        // ProductType is read only when SETUP.INI forbids NT servers. An unreadable key leaves
        // type empty for IsServerProductType to judge.
        if (ForbidsNtServer(allow)) {
            SetupLogf("Installation allowed to NT Server = %s", allow.c_str());
            HKEY key = nullptr;
            std::string type;
            if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                                KEY_READ, &key) == ERROR_SUCCESS) {
                ReadRegString(key, "ProductType", type);
                ::RegCloseKey(key);
            }
            server = IsServerProductType(type);
        }
    } else if (platformId_ != VER_PLATFORM_WIN32_WINDOWS && platformId_ != VER_PLATFORM_WIN32s) {
        RaiseInternalError(kLocPlatform, kHrUnexpected);
    }
    SystemVersion system;
    system.platformId = version.dwPlatformId;
    system.major = version.dwMajorVersion;
    system.minor = version.dwMinorVersion;
    system.extended = extended;
    system.servicePackMajor = version.wServicePackMajor;
    system.servicePackMinor = version.wServicePackMinor;
    system.servicePackText = version.szCSDVersion;
    const bool qualifies = PlatformAllowed(system, data.GetPlatforms());
    // The platform list is tested before the server rule, so a refused platform gets its own
    // message. In a quiet run Ask shows nothing, and only the false return remains.
    if (!qualifies) {
        Ask(kMsgPlatformRefused, kMsgErrorCaption, MB_ICONERROR);
        return false;
    }
    if (server) {
        Ask(kMsgNtServerRefused, kMsgErrorCaption, MB_ICONERROR);
        return false;
    }
    return true;
}

void CInstaller::CheckIncompatibleApps() {
    SetupLog("Verifying that no incompatible applications are installed");
    // The first listed product found installed stops setup with 1603, whether or not it has an
    // uninstall command. Products that are not found are skipped.
    for (const auto& key : Command(kLocIncompatible).GetSetupData().GetIncompatibleAppExit()) {
        std::string name, command;
        if (!LookupUninstallEntry(key, name, command)) continue;
        if (!NoQuestions()) Ask(kMsgIncompatibleStop, kMsgErrorCaption, MB_ICONERROR, name);
        throw SetupStatus{1603};
    }
}

void CInstaller::CopySourceToTemp() {
    CSetupCommandLine& command = Command(kLocCopy);
    std::string folder;
    // Runs only while the copy state is none and a temporary folder could be made; otherwise the
    // sources stay where they are.
    if (command.GetCopyState() != CSetupCommandLine::kCopyNone || !CreateSetupTempDir(folder)) return;
    const std::string old = sourceFolder_;
    sourceFolder_ = folder;
    // The state and sourceFolder_ name the temporary folder before CopyTree runs. They still do
    // when RemoveTempCopy is called after a failed copy, and only then are they set to failed and
    // the old folder.
    command.SetCopyState(CSetupCommandLine::kCopyCopied);
    if (CopyTree(old, folder)) {
        command.SetSourceFolder(folder);
        command.GetSetupData().SetFolder(folder);
        return;
    }
    RemoveTempCopy();
    command.SetCopyState(CSetupCommandLine::kCopyFailed);
    sourceFolder_ = old;
}

void CInstaller::UninstallIncompatibleApps() {
    SetupLog("Uninstalling incompatible applications");
    // A quiet run stops with 1603 at the first installed product, since nobody can answer the
    // offer. A product without a command gets the stop message instead of the offer.
    for (const auto& key : Command(kLocUninstallIncompatible).GetSetupData().GetIncompatibleAppUninstall()) {
        std::string name, command;
        if (!LookupUninstallEntry(key, name, command)) continue;
        if (NoQuestions()) throw SetupStatus{1603};
        if (command.empty()) {
            Ask(kMsgIncompatibleStop, kMsgErrorCaption, MB_ICONERROR, name);
            throw SetupStatus{1603};
        }
        // The offer repeats as long as the uninstall entry is still there after a removal. No, or
        // a command that does not start or fails, ends setup with 1602.
        do {
            if (Ask(kMsgOfferUninstall, kMsgWarningCaption, MB_YESNO | MB_ICONWARNING, name) != IDYES ||
                !RunUninstallCommand(command))
                throw SetupStatus{1602};
        } while (LookupUninstallEntry(key, name, command));
    }
}

bool CInstaller::IsMsiVersionSufficient() {
    SetupLog("Checking if the Windows Installer is the correct version");
    MsiDllVersion version;
    // A runtime whose version cannot be read counts as too old.
    if (!package_.GetMsiDllVersion(version)) return false;
    const std::string& wanted = Command(kLocMsiVersion).GetSetupData().GetMsiVersion();
    if (wanted.empty()) return true;
    // Parts not given stay 0. Each given part must split and parse as an integer, or a
    // malformed-value internal error is raised.
    std::int32_t required[3] = {};
    std::size_t offset = 0;
    for (int i = 0; i < 3 && offset < wanted.size(); ++i) {
        std::string part;
        if (!ExtractToken(wanted, offset, part, '.', true) || !ParseInteger(part, required[i]))
            RaiseInternalError(kLocMsiVersion, kHrMalformed);
    }
    const std::int64_t have[3] = {version.major, version.minor, version.build};
    // Example: "2.0" against a runtime 2.0.2600 gives {2,0,0}. The first two parts are equal and
    // the required build is lower, so the runtime suffices.
    for (int i = 0; i < 3; ++i) {
        if (required[i] > have[i]) return false;
        if (required[i] < have[i]) return true;
    }
    return true;
}

void CInstaller::HasInstallPrivileges() { SetupLog("Checking if the user has sufficient priviledges to install"); }

void CInstaller::InstallWindowsInstaller() {
    SetupLog("Installing Windows installer");
    package_.Unload();
    const CSetupData& data = Command(kLocInstallRuntime).GetSetupData();
    std::string configured;
    if (platformId_ == VER_PLATFORM_WIN32_WINDOWS) configured = data.Get9xMsiInstaller();
    else if (platformId_ == VER_PLATFORM_WIN32_NT) configured = data.GetNTMsiInstaller();
    else RaiseInternalError(kLocInstallRuntime, kHrUnexpected);
    const std::string& source = Command(kLocInstallRuntime).GetSourceFolder();
    // A configured value holding :// is an address, left for the download below; anything else is
    // a command tried first.
    if (!configured.empty() && !Contains(configured, "://")) {
        std::string command = configured;
        // A program setup places in its source folder (the temporary copy
        // under a folder with blanks) is quoted; the rest stays as written.
        const bool rooted = command[0] == '\\';
        std::string program;
        // A path starting with a backslash is taken on the source's drive, and one with no colon
        // inside the source folder. The program ends at the closing quote or the first blank, and
        // the arguments keep their leading blank. Example: with source C:\Tmp\S\, inst.exe /x
        // gives "C:\Tmp\S\inst.exe" /x and \bin\i.exe gives "C:\bin\i.exe".
        if (rooted || !Contains(command, ":")) {
            std::string arguments;
            if (command[0] == '"') {
                const std::size_t end = command.find('"', 1);
                program = command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
                if (end != std::string::npos) arguments = command.substr(end + 1);
            } else {
                const std::size_t end = command.find(' ');
                program = command.substr(0, end);
                if (end != std::string::npos) arguments = command.substr(end);
            }
            program = (rooted ? source.substr(0, 2) : source) + program;
            command = QuotedPath(program, kLocInstallRuntime) + arguments;
        } else {
            // A path with a drive runs as written; the program part is cut out only so its digest
            // can be checked.
            program = command[0] == '"' ? command.substr(1, command.find('"', 1) - 1) : command.substr(0, command.find(' '));
        }
        // Verification raises on a wrong digest before anything runs. A command that does not
        // start falls through to the bundled installer.
        VerifyRuntimeInstaller(program);
        if (RunCommand(command)) return;
    }
    // The second choice is the bundled runtime installer in the source folder, picked by platform.
    const char* own = platformId_ == VER_PLATFORM_WIN32_WINDOWS ? "INS9XMSI.EXE" : "INSNTMSI.EXE";
    VerifyRuntimeInstaller(source + own);
    if (RunCommand(QuotedPath(source + own, kLocInstallRuntime))) return;
    // An empty value downloads from the default address for the platform. On success the variable
    // holds the temporary file's path.
    std::string downloaded = configured;
    if (!DownloadWindowsInstaller(downloaded)) {
        std::string text = SetupMessage(kMsgInstallerTooOld);
        // The first %s in the message becomes the required version, which is 1.10 when SETUP.INI
        // names none.
        const std::string wanted = data.GetMsiVersion().empty() ? "1.10" : data.GetMsiVersion();
        const std::size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, wanted);
        if (!NoQuestions())
            SetupMessageBox(window_, text, SetupMessage(kMsgWarningCaption), MB_ICONERROR | MB_SETFOREGROUND);
        throw SetupStatus{1603};
    }
    try {
        // A downloaded file that fails verification is deleted before the error goes on.
        VerifyRuntimeInstaller(downloaded);
    } catch (...) {
        WideDeleteFile(downloaded.c_str());
        throw;
    }
    // Quoted: in a temporary path with spaces, an unquoted name would first
    // start whatever program a shorter part of the path names.
    const bool started = RunCommand(QuotedPath(downloaded, kLocInstallRuntime));
    // The installer may still be running from the downloaded file, since RunCommand does not wait.
    // So the file is handed to LogForDeletion rather than deleted here.
    LogForDeletion(downloaded);
    if (!started) RaiseInternalError(kLocInstallRuntime, kHrNotStarted);
}

void CInstaller::VerifyRuntimeInstaller(const std::string& program) {
    const CSetupData& data = Command(kLocInstallRuntime).GetSetupData();
    const std::string& wanted =
        platformId_ == VER_PLATFORM_WIN32_WINDOWS ? data.Get9xMsiInstallerSha256() : data.GetNTMsiInstallerSha256();
    const HANDLE file = WideCreateFile(program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened returns with no check. The hash is computed only when a digest
    // is configured, and a failed hash counts as a mismatch.
    if (file == INVALID_HANDLE_VALUE) return;
    pwl::Sha256Digest expected{}, actual{};
    std::uint64_t size = 0;
    const bool hashed = !wanted.empty() && pwl::HashFile(file, kMaxRuntimeInstallerBytes, actual, size);
    ::CloseHandle(file);
    if (wanted.empty()) {
        SetupLog("The Windows Installer runtime runs unverified (SETUP.INI gives no SHA-256): " + program);
        return;
    }
    // A digest text that does not parse is a malformed-value internal error, whatever the file
    // holds.
    if (!pwl::ParseSha256(wanted, expected)) RaiseInternalError(kLocInstallRuntime, kHrMalformed);
    if (!hashed || actual != expected) {
        SetupLog("The Windows Installer runtime does not match its SHA-256: " + program);
        RaiseInternalError(kLocInstallRuntime, kHrBadDigest);
    }
    SetupLog("The Windows Installer runtime matches its SHA-256: " + program);
}

bool CInstaller::DownloadWindowsInstaller(std::string& command) {
    std::string address = command;
    if (address.empty())
        address = platformId_ == VER_PLATFORM_WIN32_WINDOWS ? kRuntime9xAddress : kRuntimeNtAddress;
    char folder[MAX_PATH] = {};
    char file[MAX_PATH] = {};
    // GetTempFileName with 0 creates an empty file with the MSI prefix, which the download then
    // fills.
    if (!WideGetTempPath(MAX_PATH, folder) || !WideGetTempFileName(folder, "MSI", 0, file)) return false;
    // The system made the file: a download that fails must not leave it
    // (empty or cut short) in the temporary folder.
    OVHTTP client;
    int result = client.SetURL(address.c_str());
    if (result == 0) {
        // The dialog's handle travels as the callback's int value, back to DownloadProgress.
        result = client.DoGetIntoFile(file, DownloadProgress, static_cast<int>(reinterpret_cast<INT_PTR>(window_)), 200,
                                      false, nullptr);
        client.Close();
    }
    if (result != 0) {
        WideDeleteFile(file);
        return false;
    }
    command = file;
    return true;
}

bool CInstaller::RunCommand(const std::string& command) {
    std::string line = command;
    const int level = Command(kLocInstallRuntime).GetUiLevel();
    // Basic and silent levels append /Q, so "C:\S\INSNTMSI.EXE" becomes "C:\S\INSNTMSI.EXE" /Q.
    if (level == CSetupCommandLine::kUiBasic || level == CSetupCommandLine::kUiBasicNoModal ||
        level == CSetupCommandLine::kUiSilent)
        line += " /Q";
    return StartTrackedProcess(line);
}

bool CInstaller::CloseApplicationWindow(const std::string& entry) {
    ShutdownEntry parsed;
    // An entry that does not parse, or names no window class, counts as an application that did
    // not close.
    if (!ParseShutdownEntry(entry, parsed) || parsed.windowClass.empty()) return false;
    const auto find = [&] { return ::FindWindowA(parsed.windowClass.c_str(), nullptr); };
    HWND window = find();
    if (!window) return true;
    // Example: a timeout of 5000 ms gives pauses of 500 ms and sends that may wait 5000 ms; a
    // timeout of 3 gives 100 ms and 1000 ms.
    const DWORD pause = parsed.timeout < 10 ? 100 : static_cast<DWORD>(parsed.timeout / 10);
    // A hung application never answers a plain SendMessage, and setup would
    // wait with it for ever: it gets the entry's timeout (a second below 10 ms),
    // and then counts as a window that ignored the message.
    const UINT wait = pause * 10;
    const auto send = [&](UINT message, WPARAM wParam, LPARAM lParam) {
        DWORD_PTR answer = 0;
        return ::SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG | SMTO_BLOCK, wait, &answer) != 0;
    };
    if (parsed.message == 0 && parsed.commandId == 0) {
        // With no message configured, WM_CLOSE is sent, and WM_QUIT follows only when the window
        // answered and still exists. Otherwise the configured message, or WM_COMMAND with the
        // command id, is sent once.
        if (send(WM_CLOSE, 0, 0) && ::IsWindow(window)) send(WM_QUIT, 0, 0);
    } else {
        const UINT message = parsed.message ? static_cast<UINT>(parsed.message) : WM_COMMAND;
        send(message, static_cast<WPARAM>(parsed.commandId), parsed.lParam);
    }
    // The window is looked up by class alone, so waiting goes on while any window of that class
    // remains: ten pauses, then one last look.
    for (int i = 0; i < 10; ++i) {
        if (!find()) return true;
        ::Sleep(pause);
    }
    return !find();
}

void CInstaller::ShutDownApplications() {
    SetupLog("Shutting down applications");
    // A quiet run stops with 1603 at the first application that stays open. Otherwise the user is
    // asked until it closes or until the answer is No, which ends setup with 1602.
    for (const auto& entry : Command(kLocShutDown).GetSetupData().GetShutdownApplication()) {
        if (CloseApplicationWindow(entry)) continue;
        if (NoQuestions()) throw SetupStatus{1603};
        do {
            if (Ask(kMsgApplicationRunning, kMsgWarningCaption, MB_YESNO | MB_ICONWARNING) != IDYES)
                throw SetupStatus{1602};
        } while (!CloseApplicationWindow(entry));
    }
}

bool CInstaller::UninstallPreviousVersions() {
    SetupLog("Uninstalling previous versions");
    struct Found {
        std::string key, name, command;
    };
    // All entries are looked up before anything is removed. The installed product code is added
    // when package_ reports a different package installed.
    std::vector<Found> found;
    for (const auto& key : Command(kLocPrevious).GetSetupData().GetPreviousVersionUninstall()) {
        Found entry{key, {}, {}};
        if (LookupUninstallEntry(key, entry.name, entry.command)) found.push_back(entry);
    }
    if (package_.IsPackageInstalled() && package_.IsDifferentPackageInstalled()) {
        Found entry{package_.GetProductCode(), {}, {}};
        if (LookupUninstallEntry(entry.key, entry.name, entry.command)) found.push_back(entry);
    }
    for (auto& entry : found) {
        if (entry.command.empty()) {
            if (!NoQuestions()) Ask(kMsgIncompatibleStop, kMsgErrorCaption, MB_ICONERROR, entry.name);
            throw SetupStatus{1603};
        }
        // Without questions, each removal runs once. A failed run, or an entry still present
        // afterwards, ends setup with 1603.
        if (NoQuestions()) {
            if (!RunUninstallCommand(entry.command) || LookupUninstallEntry(entry.key, entry.name, entry.command))
                throw SetupStatus{1603};
            continue;
        }
        do {
            std::string text = SetupMessage(kMsgPreviousInstallation);
            // The question names the old product and this package's short name and version. It is
            // asked again after each removal that leaves the entry in place.
            ReplacePlaceholders({"_OLD_PRODUCT_NAME_," + entry.name, "_PRODUCT_NAME_," + package_.GetShortProductName(),
                                 "_PRODUCT_VERSION_," + package_.GetProductVersion()},
                                text);
            if (SetupMessageBox(window_, text, SetupMessage(kMsgWarningCaption),
                                MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) != IDYES ||
                !RunUninstallCommand(entry.command))
                throw SetupStatus{1602};
        } while (LookupUninstallEntry(entry.key, entry.name, entry.command));
    }
    // Every failure is thrown, so reaching here means each found product's entry is gone.
    return true;
}

bool CInstaller::RunUninstallCommand(const std::string& command) {
    SetupLog("Removing application");
    if (command.empty()) return false;
    std::string line = command;
    const std::string upper = UpperCase(command);
    bool probe = true;
    bool suppressed = false;
    // MSIEXEC commands get the run's UI level unless they already hold /Q or the level is none.
    // They get a REBOOT property, S or R by reboot kind, when this run suppresses reboots and the
    // command names none; suppressed records that.
    if (Contains(upper, "MSIEXEC")) {
        probe = false;
        const CSetupCommandLine& cl = Command(0);
        if (!Contains(upper, "/Q") && cl.GetUiLevel() != CSetupCommandLine::kUiNone) cl.AppendUiLevel(line);
        if (!Contains(upper, " REBOOT=") && cl.SuppressesReboot()) {
            line += cl.GetRebootKind() == CSetupCommandLine::kRebootSuppress ? " REBOOT=S" : " REBOOT=R";
            suppressed = true;
        }
    } else if (Contains(upper, "UNINST") && Contains(upper, ".ISU")) {
        // An odd number of quotes gets a closing one at the end, as in UNINST.EXE -f"C:\App\x.isu.
        // Levels other than none and full add -a.
        std::size_t quotes = 0;
        for (char c : line) quotes += c == '"';
        if (quotes % 2) line += '"';
        const int level = Command(0).GetUiLevel();
        if (level != CSetupCommandLine::kUiNone && level != CSetupCommandLine::kUiFull) line += " -a";
    }
    SetupLog("Command Line = " + line);
    PROCESS_INFORMATION info{};
    if (!StartStepProcess(line.c_str(), nullptr, &info)) return false;
    DWORD code = 0;
    bool restart = false;
    // Both handles are closed whether the wait returns or throws.
    try {
        restart = WaitForLaunchedProcess(info.hProcess, endSession_, probe, &code);
    } catch (...) {
        ::CloseHandle(info.hProcess);
        ::CloseHandle(info.hThread);
        throw;
    }
    ::CloseHandle(info.hProcess);
    ::CloseHandle(info.hThread);
    if (restart && !suppressed) {
        // The uninstaller restarted Windows itself (1641), or Windows is
        // ending the session: setup resumes after it. Otherwise it only
        // asked for a restart, which the worker starts or leaves to the user.
        if (code == kStatusRestartStarted || SessionEnding(endSession_)) throw SetupStatus{kStatusIntermediateReboot};
        throw RestartNeeded{};
    }
    // With reboots suppressed, a restart code from the uninstaller only sets restartDue_ for later
    // and counts as success.
    if (suppressed && (code == kStatusRestartRequired || code == kStatusRestartStarted)) {
        SetupLog("Reboots were suppressed, so a reboot will be required later");
        restartDue_ = true;
        return true;
    }
    // 1602 gives false, which the removal steps turn into their own 1602. Any other non-zero code
    // ends setup with that code.
    if (code == 0) return true;
    if (code == 1602) return false;
    throw SetupStatus{code};
}
