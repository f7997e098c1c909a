#include "setup_worker.h"

#include <objbase.h>

#include <cstdio>
#include <string_view>

#include "setup/code_pages.h"
#include "setup/core/command_line.h"
#include "setup/installer.h"
#include "setup/core/internal_error.h"
#include "setup/message_dialog.h"
#include "setup/core/messages.h"
#include "setup/restart.h"
#include "setup/core/restart_settings.h"
#include "setup/restart_shortcut.h"
#include "setup/core/run_status.h"
#include "setup/setup_error_reporter.h"
#include "setup/setup_language.h"
#include "setup/core/setup_log.h"
#include "setup/core/value_syntax.h"
#include "setup/wide_calls.h"

namespace {

// How long the worker waits for the UI thread to take a window's text.
constexpr UINT kUiAnswerMilliseconds = 2000;

[[noreturn]] void End(std::uint32_t status, const char* line = nullptr) {
    if (line) SetupLog(line);
    throw SetupStatus{status};
}

// The worker's state between the steps.
struct Run {
    SetupWorkerDialog* dialog = nullptr;
    CInstaller* installer = nullptr;
    CSetupCommandLine commandLine;
    std::string programFile, arguments, setupFolder, setupFileName;
    std::string intermediate, final;
    bool hooked = false;
    HANDLE mutex = nullptr;
    bool nestedPending = false;
    bool suppressReboot = false;
    bool restartLater = false;
    DWORD mainExitCode = 0;

    HWND Window() const { return dialog ? dialog->window : nullptr; }
    HANDLE EndSession() const { return dialog ? dialog->endSession : nullptr; }
    // The dialog belongs to the UI thread, which may be waiting for this
    // worker at the end of the session: the worker posts to it, never sends.
    void Hide() const {
        if (Window()) ::ShowWindowAsync(Window(), SW_HIDE);
    }
    void Hook(const std::string& marker) { hooked = HookReboot(Window(), marker, programFile, arguments); }
    void Unhook(const char* line, const std::string& marker) {
        if (!hooked) return;
        SetupLog(line);
        UnhookReboot(Window(), marker);
        hooked = false;
    }
    // Waits for the process the last step started.
    bool Wait(DWORD* exitCode) {
        struct Installing {
            HWND window;
            explicit Installing(HWND w) : window(w) {
                if (window) ::PostMessageW(window, WM_SETUPINSTALLING, 1, 0);
            }
            ~Installing() {
                if (window) ::PostMessageW(window, WM_SETUPINSTALLING, 0, 0);
            }
        } installing(Window());
        return WaitForLaunchedProcess(LastLaunchedProcess(), EndSession(), false, exitCode);
    }
    // A restart is needed and, as the command line asked, none was started.
    bool RestartStillDue() const { return restartLater || (installer && installer->RestartDue()); }
    bool QuietUi() const {
        const int level = commandLine.GetUiLevel();
        return level == CSetupCommandLine::kUiBasic || level == CSetupCommandLine::kUiBasicNoModal ||
               level == CSetupCommandLine::kUiSilent;
    }
};

void Sequence(Run& run);
void FromNestedInstall(Run& run);

// The restart question at the end of a run; true when the user agrees.
bool RestartAccepted(Run& run) {
    std::string text, caption, name;
    LoadSetupMessage(kMsgRestartPrompt, text);
    LoadSetupMessage(kMsgWarningCaption, caption);
    run.installer->GetShortProductName(name);
    ReplacePlaceholders({"_PRODUCT_NAME_," + name}, text);
    return SetupMessageBox(run.Window(), text, caption, MB_YESNO | MB_ICONWARNING | MB_SETFOREGROUND) == IDYES;
}

// A program asked for a restart before setup can go on, and nothing started
// one: setup starts it as at the end of a run (asking where the level asks)
// and resumes afterwards; suppressed or declined, the run ends with 3010 and
// the restart shortcut resumes it after the user's own restart.
[[noreturn]] void RestartToResume(Run& run) {
    SetupLog("A reboot is required before setup can go on");
    if (run.commandLine.SuppressesReboot()) End(kStatusRestartRequired, "Reboots are suppressed: setup resumes after the next reboot");
    if (!run.commandLine.RestartsWithoutAsking() && !RestartAccepted(run))
        End(kStatusRestartRequired, "The reboot was declined: setup resumes after the next reboot");
    SetupLog("Initiating a reboot, so setup can resume");
    StartRebootThread();
    End(kStatusIntermediateReboot);
}

// After an installer's restart request: Windows Installer restarts by itself
// where its level and REBOOT allow (1641), or Windows is ending the session.
// A 3010 says it asked, or was told not to: setup does not overrule it.
bool RestartStarted(Run& run, DWORD code) { return code == kStatusRestartStarted || SessionEnding(run.EndSession()); }

void FinishWorker(std::uint32_t status, Run& run) {
    // A restart shortcut stays for the restart that was started or is still due.
    if (run.hooked && status != kStatusRestartStarted && status != kStatusIntermediateReboot &&
        status != kStatusRestartRequired) {
        SetupLog("Unhooking reboot due to error or normal exit");
        UnhookReboot(run.Window(), run.intermediate);
        UnhookReboot(run.Window(), run.final);
        run.hooked = false;
    }
    if (run.mutex) {
        ::ReleaseMutex(run.mutex);
        ::CloseHandle(run.mutex);
        run.mutex = nullptr;
    }
    SetupLogf("Worker thread exiting with status code: %08X", static_cast<unsigned>(status));
    // A silent run removes its copy too: nothing else ever would.
    if (!run.hooked && status != kStatusIntermediateReboot && run.installer) run.installer->RemoveTempCopy();
    if (run.dialog) {
        SetupLog("Setting Finish Event...");
        if (run.dialog->finish) ::SetEvent(run.dialog->finish);
        SetupLog("Sending WM_ENDSETUPDIALOG message...");
        ::PostMessageW(run.dialog->window, WM_ENDSETUPDIALOG, 0, static_cast<LPARAM>(status));
    }
    CloseLastLaunchedProcess();
}

void Sequence(Run& run) {
    CInstaller& installer = *run.installer;
    CSetupCommandLine& cl = run.commandLine;

    SplitCommandLine(run.programFile, run.arguments, run.setupFolder);
    char temp[MAX_PATH] = {};
    WideGetTempPath(MAX_PATH, temp);
    cl.Parse(run.setupFolder.c_str(), run.arguments.c_str(), temp);
    installer.SetCommandLine(&cl);
    run.setupFileName = cl.GetSetupFileName();
    const int mode = cl.GetInstallMode();
    if (run.dialog) {
        std::string title;
        LoadSetupMessage(kMsgTitle, title);
        title += " - " + run.setupFileName;
        const std::wstring text = SetupTextForWindow(title);
        ::SendMessageTimeoutW(run.Window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                              kUiAnswerMilliseconds, nullptr);
    }

    run.mutex = AcquireInstanceMutex(run.setupFileName);
    if (!run.mutex) End(0, "Another instance of the same install is currently running");

    run.intermediate = run.setupFileName + ".Intermediate";
    run.final = run.setupFileName + ".Final";
    if (UnhookReboot(run.Window(), run.final)) {
        SetupLog("Starting the SETUP process at launching the nested installation");
        // The nested setup's arguments were chosen by the run before the
        // restart, in another process: choose them again, or the nested
        // setup would start without its description, that is with this one.
        bool suppress = false;
        run.nestedPending = installer.FindNestedInstall(suppress);
        run.Hide();
        FromNestedInstall(run);
        return;
    }
    SetupLog("Starting the SETUP process from the beginning");
    UnhookReboot(run.Window(), run.intermediate);

    if (IsMsiPromptingForDisk()) End(0, "Found __MsiPromptForCD mutex");
    if (!installer.CheckPlatform()) End(kStatusBadPlatform, "Platform is unsupported");
    installer.CheckIncompatibleApps();
    installer.CopySourceToTemp();
    AdjustRestartSettings(cl, run.programFile, run.arguments);

    run.Hook(run.intermediate);
    try {
        installer.UninstallIncompatibleApps();
    } catch (const RestartNeeded&) {
        RestartToResume(run);
    }
    run.Unhook("Unhooking reboot after uninstalling incompatible applications", run.intermediate);

    if (!installer.IsMsiVersionSufficient()) {
        installer.HasInstallPrivileges();
        run.Hook(run.intermediate);
        installer.InstallWindowsInstaller();
        if (run.Wait(nullptr)) {
            SetupLog("Reboot signalled after installing the Windows Installer");
            if (run.QuietUi()) {
                SetupLog("The Windows Installer was installed silently, so reboots were suppressed");
                if (run.commandLine.GetRebootKind() == CSetupCommandLine::kRebootNone) {
                    SetupLog("Initiating a reboot, so the Windows Installer will be functional");
                    StartRebootThread();
                    End(kStatusIntermediateReboot);
                }
            } else {
                End(kStatusIntermediateReboot, "Exiting due to reboot after installing the Windows Installer");
            }
        }
        run.Unhook("Unhooking reboot after running the Windows installer", run.intermediate);
        if (!installer.IsMsiVersionSufficient())
            End(kStatusDeclined, "The Windows Installer installation did not complete successfully");
    }

    const std::size_t slash = run.setupFileName.find_last_of('\\');
    const std::string nameFolder = slash == std::string::npos ? std::string() : run.setupFileName.substr(0, slash + 1);
    installer.LoadPackage(cl.GetSourceFolder() + nameFolder + cl.GetSetupData().GetPackageName());
    installer.CheckUpgradeConditions();
    installer.ShutDownApplications();

    if (cl.GetReinstallMode().empty() && mode != CSetupCommandLine::kModeRepair) {
        run.Hook(run.intermediate);
        try {
            installer.UninstallPreviousVersions();
        } catch (const RestartNeeded&) {
            RestartToResume(run);
        }
        run.Unhook("Unhooking reboot after uninstalling previous versions", run.intermediate);
    }

    if (mode == CSetupCommandLine::kModeNone) {
        SetupLog("Install mode is the default");
        if (installer.IsProductKeyPresent()) {
            SetupLog("Found the product registry key");
            if (installer.IsCurrentVersionInstalled()) {
                SetupLog("The current version of the product is already installed");
                if (installer.IsAnyFeatureRunFromSource()) End(0, "Exiting due to some features being run from source");
                SetupLog("Launching the maintenance installer");
                installer.RunMaintenanceInstaller();
                run.Hide();
                DWORD code = 0;
                if (run.Wait(&code)) {
                    if (!RestartStarted(run, code))
                        End(kStatusRestartRequired, "Exiting with a reboot required after running the maintenance installer");
                    End(kStatusRestartStarted, "Exiting due to reboot after running the maintenance installer");
                }
                if (code != 0) throw SetupStatus{code};
                End(run.RestartStillDue() ? kStatusRestartRequired : 0, "Exiting after running the maintenance installer");
            }
        }
    }
    const bool installs = mode == CSetupCommandLine::kModeNone || mode == CSetupCommandLine::kModeInstall;
    if (installs) {
        SetupLog("Install mode is default or configure");
        run.nestedPending = installer.FindNestedInstall(run.suppressReboot);
        if (run.nestedPending && !run.suppressReboot) {
            SetupLog("Hooking reboot before running the main installation");
            run.hooked = HookReboot(run.Window(), run.final, run.programFile, run.arguments);
        }
    }

    installer.RunMainInstaller(run.suppressReboot);
    run.Hide();
    if (run.Wait(&run.mainExitCode)) {
        SetupLog("Reboot signaled after running the main installation");
        if (!run.suppressReboot) {
            if (!RestartStarted(run, run.mainExitCode))
                End(kStatusRestartRequired, "Exiting with a reboot required after running the main installation");
            if (run.nestedPending)
                End(kStatusIntermediateReboot, "Exiting due to intermediate reboot after running the main installation");
            End(kStatusRestartStarted, "Exiting due to final reboot after running the main installation");
        }
        SetupLog("Reboots were suppressed, so a reboot will be required later");
        run.restartLater = true;
        run.mainExitCode = 0;
    }
    if (run.nestedPending && !run.suppressReboot)
        run.Unhook("Unhooking reboot after installing product", run.final);
    if (run.mainExitCode != 0) End(run.mainExitCode, "Exiting due to failure after running the main installation");
    // An install must leave this package's product installed. The other modes
    // (/f, /x, /j, /a, /p) end with MSIEXEC's own verdict, as MSIEXEC itself
    // would, which was success here: an uninstall, administrative image or
    // advertisement leaves no product installed from this package, so the
    // product state tells nothing about them.
    if (installs && !installer.IsCurrentVersionInstalled()) End(kStatusDeclined);
    FromNestedInstall(run);
}

// Steps 28 to 31: nested setup, a restart that is due, post-install programs.
void FromNestedInstall(Run& run) {
    CInstaller& installer = *run.installer;
    if (run.nestedPending) installer.RunNestedInstaller();
    if (run.restartLater) {
        if (!run.commandLine.SuppressesReboot()) {
            SetupLog("Initiating reboot so the product will be functional");
            if (!run.commandLine.RestartsWithoutAsking() && !RestartAccepted(run)) End(kStatusDeclined);
            StartRebootThread();
            End(kStatusRestartStarted);
        }
    }
    // Nothing of the product is installed locally after an uninstall, an
    // administrative image or an advertisement: there is nothing to start.
    const int mode = run.commandLine.GetInstallMode();
    if (mode != CSetupCommandLine::kModeUninstall && mode != CSetupCommandLine::kModeAdmin &&
        mode != CSetupCommandLine::kModeAdvertise && mode != CSetupCommandLine::kModePatchAdmin)
        installer.LaunchPostInstallApplications();
    if (run.RestartStillDue()) End(kStatusRestartRequired, "Exiting normally, with a reboot required");
    End(0, "Exiting normally");
}

}  // namespace

void SplitCommandLine(std::string& programFile, std::string& arguments, std::string& setupFolder) {
    char module[MAX_PATH] = {};
    WideGetModuleFileName(nullptr, module, MAX_PATH);
    programFile = module;
    SetupLog("Module filename = " + programFile);
    std::string_view rest = WideGetCommandLine();
    SetupLog("Setup command line = " + std::string(rest));
    std::string program;
    if (!ExtractToken(rest, program, ' ', true))
        End(kStatusBadCommandLine, "Failed extracting the program name from the command line");
    arguments = std::string(rest);
    setupFolder = programFile.substr(0, programFile.find_last_of('\\') + 1);
}

HANDLE AcquireInstanceMutex(const std::string& setupFileName) {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!::GetVersionExA(&version)) return nullptr;
    const bool global = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 4;
    const std::string name = InstanceMutexName(setupFileName, global);
    HANDLE mutex = ::CreateMutexA(nullptr, TRUE, name.c_str());
    if (mutex && ::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        mutex = nullptr;
    }
    return mutex;
}

void AdjustRestartSettings(const CSetupCommandLine& commandLine, std::string& programFile, std::string& arguments) {
    programFile = commandLine.GetSourceFolder() + programFile.substr(programFile.find_last_of('\\') + 1);
    AdjustRestartArguments(commandLine.GetCopyState(), arguments);
}

std::uint32_t SetupWorkerThread(WorkerThreadParams* params) {
    static SetupErrorReporter reporter;
    SetInternalErrorReporter(&reporter);
    SetupLog("Worker thread starting...");
    SetupLogf("User default ANSI code page: %u", static_cast<unsigned>(GetUserAnsiCodePage()));
    SetupLogf("User default OEM code page: %u", static_cast<unsigned>(GetUserOemCodePage()));
    ::CoInitialize(nullptr);
    Run run;
    std::uint32_t status = 0;
    try {
        if (!params) End(kStatusBadParameter, "Worker thread parameter is NULL");
        run.dialog = params->dialog;
        run.installer = params->installer;
        if (!run.installer) End(kStatusBadParameter, "Invalid installer pointer in worker thread parameters");
        Sequence(run);
    } catch (const SetupStatus& end) {
        status = end.code;
    } catch (const InternalError& error) {
        status = error.hr;
    } catch (...) {
        status = kStatusUnexpected;
    }
    FinishWorker(status, run);
    ::CoUninitialize();
    return status;
}
