// The steps of the install sequence, as operations of one object: the
// machine's preparation (platform, conflicting software, the temporary copy,
// the Windows Installer runtime) in installer.cpp, and what decides and runs
// the installers (upgrade conditions, product state, MSIEXEC, nested setup,
// post-install programs) in installer_products.cpp. A step that ends the run
// throws its SetupStatus or raises an internal error with its location.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "setup/core/command_line.h"
#include "setup/msi_package.h"
#include "setup/core/value_syntax.h"

// The handle of the last process a step started; the sequence waits for it.
// Written and read only by the worker.
HANDLE LastLaunchedProcess();
void SetLastLaunchedProcess(HANDLE process);
void CloseLastLaunchedProcess();

// Every program a step starts is started through here: WideCreateProcess
// unless a test has put a recorder in its place. Answers the one before.
using ProcessStarter = BOOL (*)(LPCSTR command, LPCSTR folder, PROCESS_INFORMATION* info);
ProcessStarter SetProcessStarter(ProcessStarter starter);
BOOL StartStepProcess(LPCSTR command, LPCSTR folder, PROCESS_INFORMATION* info);
// Logs the command line, starts it and keeps its process as the last one
// started. False (with the system's error) when it cannot be started.
bool StartTrackedProcess(const std::string& command);

// A program or file path as setup puts it on a command line: in quotes, so
// that a blank in a folder never ends it. A path holding a quote cannot be
// quoted; it is internal error location with 0x8004006B.
std::string QuotedPath(const std::string& path, unsigned location);

// True while the Windows Installer shows its own disk prompt.
bool IsMsiPromptingForDisk();

// An Uninstall entry under HKLM (else HKCU): its display name and command.
bool LookupUninstallEntry(const std::string& key, std::string& displayName, std::string& command);
// The version of an Uninstall entry: its DWORD "Version" (a byte a part),
// DWORDs "VersionMajor" and "VersionMinor", "DisplayVersion", or the first
// version in "DisplayName". 0.0.0.0 and false when none is found.
bool ReadInstalledVersion(const std::string& key, FourPartVersion& version);
// The BuildOEM value under SOFTWARE\path, or SOFTWARE\company\product when
// path is empty, searched through the subkeys; HKLM first, then HKCU.
bool FindBuildOem(const std::string& path, const std::string& company, const std::string& product,
                  std::string& code);

class CInstaller {
public:
    // window and endSession: the waiting dialog's, or none in a silent run.
    CInstaller(HWND window, HANDLE endSession);
    CInstaller(const CInstaller&) = delete;
    CInstaller& operator=(const CInstaller&) = delete;

    void SetCommandLine(CSetupCommandLine* commandLine);
    CMsiPackage& Package() { return package_; }
    const std::string& PackageFolder() const { return packageFolder_; }

    // Preparation.
    bool CheckPlatform();
    void CheckIncompatibleApps();
    void CopySourceToTemp();
    void UninstallIncompatibleApps();
    bool IsMsiVersionSufficient();
    void HasInstallPrivileges();
    void InstallWindowsInstaller();
    bool DownloadWindowsInstaller(std::string& command);
    bool RunCommand(const std::string& command);
    // The runtime installer program, before it runs: checked against the
    // SHA-256 SETUP.INI gives for it (an internal error when it differs), or
    // logged as unverified. A missing program is left to RunCommand.
    void VerifyRuntimeInstaller(const std::string& program);
    void ShutDownApplications();
    bool UninstallPreviousVersions();
    bool RunUninstallCommand(const std::string& command);
    // True once an uninstaller asked for a restart that the command line's
    // REBOOT property suppressed: nothing starts one, and the run ends with
    // 3010 (a restart is needed) instead of 0.
    bool RestartDue() const { return restartDue_; }

    // Deciding and running the installers.
    bool LoadPackage(const std::string& path);
    void CheckUpgradeConditions();
    // The search for the disk of an old product when none is installed.
    bool PromptForUpgradeMedia();
    bool IsUpgradeMedia(const std::string& folder);
    bool CheckPackageOnMedia(const std::string& package);
    bool CheckConfigOnMedia(const std::string& config);
    bool MatchUpgradeCondition(const std::string& key, const std::string& version, const std::string& code);
    bool IsProductKeyPresent();
    bool IsCurrentVersionInstalled();
    bool IsAnyFeatureRunFromSource();
    void RunMaintenanceInstaller();
    bool FindNestedInstall(bool& suppressReboot);
    void RunMainInstaller(bool suppressReboot);
    bool LaunchNestedInstaller();
    // Starts the nested setup and waits for it. A restart it asks for ends
    // the run with 1641 (after an intermediate one the temporary copy stays
    // for the nested setup that resumes); any other failure ends the run with
    // the nested setup's status. One that does not start changes nothing.
    void RunNestedInstaller();
    void LaunchPostInstallApplications();
    void RemoveTempCopy();
    bool GetShortProductName(std::string& text);

private:
    CSetupCommandLine& Command(unsigned location);
    bool NoQuestions() const;
    int Ask(unsigned message, unsigned caption, UINT style, const std::string& name = std::string());
    // Nothing is shown at a no-questions level, where the answer is IDNO.
    int AskReplacing(unsigned message, unsigned caption, UINT style, const std::vector<std::string>& pairs);
    bool CloseApplicationWindow(const std::string& entry);
    // IsUpgradeMedia for a folder depth levels below the one picked.
    bool IsUpgradeMediaBelow(const std::string& folder, int depth);
    std::string SystemFolder(unsigned location);
    void Launch(const std::string& command, unsigned location);
    std::string PackagePath();

    HWND window_;
    HANDLE endSession_;
    std::string sourceFolder_;
    std::string packageFolder_;
    int platformId_ = -1;
    CMsiPackage package_;
    CSetupCommandLine* commandLine_ = nullptr;
    std::string nestedCommand_;
    bool restartDue_ = false;
};
