// The steps that decide what to install and start the installers.
#include <cstdio>
#include <string_view>

#include "setup/installer.h"
#include "setup/core/ini_file.h"
#include "setup/core/internal_error.h"
#include "setup/core/messages.h"
#include "setup/registry_values.h"
#include "setup/restart.h"
#include "setup/core/run_status.h"
#include "setup/core/setup_entries.h"
#include "setup/setup_files.h"
#include "setup/setup_language.h"
#include "setup/core/setup_log.h"
#include "setup/core/value_syntax.h"
#include "setup/wide_calls.h"
#include "win32/wow64.h"

namespace {


// Uses a find-first search rather than an attribute query, so the result is true as soon as one
// entry matches the path; the search handle is closed before returning.
bool FileExists(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE find = WideFindFirstFile(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return true;
}

// The tree below path, searched in one registry view.
bool FindBuildOemIn(HKEY root, const std::string& path, win::RegistryView view, std::string& code) {
    win::RegKey owner;
    if (win::OpenRegKey(root, path.c_str(), KEY_READ, view, &owner) != ERROR_SUCCESS) return false;
    HKEY key = owner.get();
    std::string value;
    bool found = false;
    // A BuildOEM value on the key itself wins over anything below it, and a value that trims to
    // nothing still counts as found, with an empty code.
    if (ReadRegString(key, "BuildOEM", value)) {
        code = std::string(TrimBlanks(value));
        found = true;
    } else {
        char name[260];
        // Depth first: each subkey is reopened by its full path from root in the same view, and
        // the loop stops at the first subtree that yields a code.
        for (DWORD i = 0; !found; ++i) {
            DWORD size = sizeof name;
            // Any enumeration result other than success ends the loop, including running out of
            // subkeys.
            if (::RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            found = FindBuildOemIn(root, path + "\\" + name, view, code);
        }
    }
    return found;
}

}  // namespace

bool FindBuildOem(const std::string& path, const std::string& company, const std::string& product,
                  std::string& code) {
    std::string key;
    // path takes precedence; otherwise both company and product are needed. For example, company
    // "A" and product "B" give SOFTWARE\A\B, and an empty product gives false with code untouched.
    if (!path.empty()) key = "SOFTWARE\\" + path;
    else if (!company.empty() && !product.empty()) key = "SOFTWARE\\" + company + "\\" + product;
    else return false;
    // Another product's key: a 64-bit product's is in the 64-bit view.
    for (const win::RegistryView view : win::OtherProductViews())
        if (FindBuildOemIn(HKEY_LOCAL_MACHINE, key, view, code)) return true;
    // HKEY_CURRENT_USER is searched only in setup's own view, and only after every HKLM view has
    // failed.
    return FindBuildOemIn(HKEY_CURRENT_USER, key, win::RegistryView::Own, code);
}

bool ReadInstalledVersion(const std::string& key, FourPartVersion& version) {
    // Reset first, so every false return leaves 0.0.0.0.
    version = FourPartVersion{};
    const std::string path = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
    win::RegKey owner;
    // HKLM is opened through the other-product view; only when that fails is HKCU tried.
    if (win::OpenOtherProductKey(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &owner) != ERROR_SUCCESS &&
        win::OpenRegKey(HKEY_CURRENT_USER, path.c_str(), KEY_READ, win::RegistryView::Own, &owner) != ERROR_SUCCESS)
        return false;
    HKEY handle = owner.get();
    bool found = false;
    DWORD value = 0, major = 0, minor = 0;
    std::string text;
    // A packed DWORD holds one byte per part: 0x01020304 reads as 1.2.3.4.
    if (ReadRegDword(handle, "Version", value)) {
        version = {static_cast<std::uint16_t>(value >> 24), static_cast<std::uint16_t>((value >> 16) & 0xFF),
                   static_cast<std::uint16_t>((value >> 8) & 0xFF), static_cast<std::uint16_t>(value & 0xFF)};
        found = true;
    } else if (ReadRegDword(handle, "VersionMajor", major) && ReadRegDword(handle, "VersionMinor", minor)) {
        version = {static_cast<std::uint16_t>(major), static_cast<std::uint16_t>(minor), 0, 0};
        found = true;
    } else if (ReadRegString(handle, "DisplayVersion", text)) {
        found = version.Parse(text);
    } else if (ReadRegString(handle, "DisplayName", text)) {
        // Tries Parse at the start of each run of digits in turn. In "App X9 3.1" it tries "9 3.1"
        // first, then "3.1" if that fails.
        std::size_t at = text.find_first_of("0123456789");
        while (!found && at != std::string::npos) {
            found = version.Parse(std::string_view(text).substr(at));
            if (!found) {
                at = text.find_first_not_of("0123456789", at);
                if (at != std::string::npos) at = text.find_first_of("0123456789", at);
            }
        }
    }
    return found;
}

bool CInstaller::LoadPackage(const std::string& path) { return package_.Load(path.c_str()); }

// The folder and the SETUP.INI package name are joined as they stand, with no separator added.
std::string CInstaller::PackagePath() { return packageFolder_ + Command(kLocMain).GetSetupData().GetPackageName(); }

void CInstaller::CheckUpgradeConditions() {
    SetupLog("Checking upgrade conditions");
    const auto& entries = Command(kLocUpgrade).GetSetupData().GetUpgradeConditions();
    // No upgrade conditions means any machine qualifies.
    if (entries.empty()) return;
    bool qualified = false;
    for (const auto& text : entries) {
        const UpgradeCondition entry = ParseUpgradeCondition(text);
        std::string name, command;
        if (!LookupUninstallEntry(entry.uninstallKey, name, command)) continue;
        FourPartVersion installed;
        ReadInstalledVersion(entry.uninstallKey, installed);
        if (!VersionInRanges(installed, entry.versionRanges)) continue;
        // Removal is queued before the OEM check, so an entry whose OEM code does not match still
        // stays queued for uninstall.
        if (entry.RemovesOldProduct()) commandLine_->GetSetupData().AddPreviousVersionUninstall(entry.uninstallKey);
        if (entry.oemList.empty()) {
            qualified = true;
        } else {
            std::string code;
            if (FindBuildOem(entry.oemRegistryKey, package_.GetOurCompanyName(), package_.GetInternalProductName(),
                             code) &&
                MatchOemList(code, entry.oemList))
                qualified = true;
        }
        // The first qualifying entry ends the search; later entries are neither checked nor queued
        // for removal.
        if (qualified) return;
    }
    // With no qualifying product, the disk search gets a chance before the error message and
    // status 1603.
    if (PromptForUpgradeMedia()) return;
    Ask(kMsgNoUpgradableVersion, kMsgErrorCaption, MB_ICONERROR);
    throw SetupStatus{1603};
}

bool CInstaller::IsProductKeyPresent() {
    SetupLog("Checking for the product's registry key");
    const std::string& value = Command(kLocCheckRegKey).GetSetupData().GetCheckRegKey();
    // No CheckRegKey entry means there is nothing to require.
    if (value.empty()) return true;
    std::size_t offset = 0;
    std::string rootName, subkey, name;
    // The value is "root,subkey,name", and subkey and name may be left off. For example,
    // "HKLM,SOFTWARE\X,Ver" yields HKLM, SOFTWARE\X and Ver; anything unparsable is an internal
    // error.
    if (!ExtractToken(value, offset, rootName, ',', true) ||
        (offset < value.size() && !ExtractToken(value, offset, subkey, ',', true)) ||
        (offset < value.size() && !ExtractToken(value, offset, name, ',', true)))
        RaiseInternalError(kLocCheckRegKey, kHrMalformed);
    static const struct {
        const char* shortName;
        const char* longName;
        HKEY root;
    } kRoots[] = {{"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                  {"HKCC", "HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
                  {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                  {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                  {"HKU", "HKEY_USERS", HKEY_USERS}};
    HKEY root = nullptr;
    // Exact, case-sensitive comparison against either the short or the long spelling; an unknown
    // root is an internal error.
    for (const auto& r : kRoots)
        if (rootName == r.shortName || rootName == r.longName) root = r.root;
    if (!root) RaiseInternalError(kLocCheckRegKey, kHrUnexpected);
    win::RegKey key;
    if (win::OpenOtherProductKey(root, subkey.c_str(), KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    // With no value name, the key's presence is enough. Otherwise a size-only query tests that the
    // value exists without reading it.
    return name.empty() || ::RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
}

bool CInstaller::IsCurrentVersionInstalled() {
    // Only when this package is installed and no different package of the product is.
    return package_.IsPackageInstalled() && !package_.IsDifferentPackageInstalled();
}

bool CInstaller::IsAnyFeatureRunFromSource() {
    SetupLog("Checking if any features are set to run from source");
    for (const auto& feature : Command(kLocFeatures).GetSetupData().GetProductFeatures())
        if (package_.IsFeatureRunFromSource(feature)) return true;
    return false;
}

// Always ends in a backslash, so callers can append a program name directly.
std::string CInstaller::SystemFolder(unsigned location) {
    char folder[MAX_PATH] = {};
    if (!WideGetSystemDirectory(folder, MAX_PATH)) RaiseInternalError(location, HResultFromSystemError(::GetLastError()));
    std::string text = folder;
    if (text.empty() || text.back() != '\\') text += '\\';
    return text;
}

void CInstaller::Launch(const std::string& command, unsigned location) {
    if (!StartTrackedProcess(command)) RaiseInternalError(location, HResultFromSystemError(::GetLastError()));
}

void CInstaller::RunMaintenanceInstaller() {
    SetupLog("Running installer in maintenance mode");
    const CSetupCommandLine& cl = Command(kLocMaintenance);
    // With no reinstall mode, MSIEXEC repairs with /fomus. Otherwise it runs /I, and the mode is
    // left to the appended switches.
    std::string command = QuotedPath(SystemFolder(kLocMaintenance) + "MSIEXEC", kLocMaintenance) +
                          (cl.GetReinstallMode().empty() ? " /fomus " : " /I ") + QuotedPath(PackagePath(), kLocMaintenance);
    cl.AppendUiLevel(command);
    cl.AppendLogSwitch(command);
    cl.AppendMifSwitch(command);
    cl.AppendOtherArguments(command);
    cl.AppendProperties(command);
    Launch(command, kLocMaintenance);
}

bool CInstaller::FindNestedInstall(bool& suppressReboot) {
    SetupLog("Checking if a nested install is included");
    suppressReboot = false;
    const CSetupData& data = Command(kLocNestedFind).GetSetupData();
    std::vector<std::string> candidates;
    // NestedInstall is tried before the NestedInstaller entries, in their order, and blank entries
    // are dropped.
    if (!data.GetNestedInstall().empty()) candidates.push_back(data.GetNestedInstall());
    for (const auto& entry : data.GetNestedInstaller())
        if (!entry.empty()) candidates.push_back(entry);
    for (const auto& candidate : candidates) {
        const NestedInstallEntry entry = ParseNestedInstallEntry(candidate);
        // An installed product marked no-update stops the search: its arguments are kept, but no
        // nested setup runs.
        if (package_.IsProductInstalled(entry.productCode) && entry.noUpdate) {
            nestedCommand_ = entry.arguments;
            return false;
        }
        std::size_t offset = 0;
        std::string word;
        // The first blank-separated word of the arguments names the nested configuration file,
        // relative to the source folder.
        ExtractToken(entry.arguments, offset, word, ' ', true);
        const std::string path = sourceFolder_ + word;
        SetupLog("Looking for nested install setup configuration file at: " + path);
        // A candidate whose file is absent is skipped, and the next one is tried.
        if (word.empty() || !FileExists(path)) continue;
        nestedCommand_ = entry.arguments;
        // Restarts are suppressed when either the command line asks for it or the entry allows
        // only one restart.
        suppressReboot = commandLine_->SuppressesReboot() || entry.oneReboot;
        return true;
    }
    return false;
}

void CInstaller::RunMainInstaller(bool suppressReboot) {
    SetupLog("Running installer");
    const CSetupCommandLine& cl = Command(kLocMain);
    std::string command = QuotedPath(SystemFolder(kLocMain) + "MSIEXEC.EXE", kLocMain);
    // Without an install mode, the package is installed with /i; otherwise the mode's own switches
    // supply the action.
    if (cl.GetInstallMode() == CSetupCommandLine::kModeNone) command += " /i " + QuotedPath(PackagePath(), kLocMain);
    else cl.AppendModeSwitches(command);
    cl.AppendMsiexecOptions(command);
    // A REBOOT property of the user's own, even F, is passed on unchanged.
    if (suppressReboot && cl.GetRebootKind() == CSetupCommandLine::kRebootNone) command += " REBOOT=S";
    // The package installs the program in the language setup speaks.
    if (const unsigned language = SetupLanguageId()) command += " SETUPLANGID=" + std::to_string(language);
    Launch(command, kLocMain);
}

bool CInstaller::LaunchNestedInstaller() {
    SetupLog("Launching Nested installer");
    const CSetupCommandLine& cl = Command(kLocNested);
    bool loaded = false;
    try {
        // A load that raises its own internal error is reported like one that returns false, under
        // kLocNested with kHrNotLoadable.
        loaded = package_.Load(PackagePath().c_str());
    } catch (const InternalError&) {
    }
    if (!loaded) RaiseInternalError(kLocNested, kHrNotLoadable);
    std::string arguments = nestedCommand_;
    // Only the {ProductName} placeholder is replaced, using the freshly loaded package's product
    // name.
    ReplacePlaceholders({"{ProductName}," + package_.GetProductName()}, arguments);
    std::string command = QuotedPath(cl.GetSourceFolder() + "SETUP.EXE", kLocNested) + " " + arguments;
    // The nested setup's own UI level wins over this run's.
    CSetupCommandLine nested;
    // The arguments are parsed only to learn the UI level the nested setup asks for.
    nested.ParseWithoutSetupData(arguments.c_str());
    cl.AppendMsiexecOptions(command, nested.GetUiLevel() == CSetupCommandLine::kUiNone);
    // The check covers the whole command, quoted path included, so "/~" anywhere prevents adding
    // "/~-".
    if (!Contains(command, "/~")) command += " /~-";
    return StartTrackedProcess(command);
}

void CInstaller::RunNestedInstaller() {
    SetupLog("Launching the nested installer");
    if (!LaunchNestedInstaller()) return;
    SetupLog("Nested installer was launched");
    DWORD code = 0;
    // When the wait reports true, the run always ends here, whatever code the nested setup gave.
    if (WaitForLaunchedProcess(LastLaunchedProcess(), endSession_, false, &code)) {
        // The nested setup restarts Windows itself whenever it can; a 3010
        // from it says it needs one and started none.
        if (code == kStatusRestartRequired && !SessionEnding(endSession_)) {
            SetupLog("Exiting with a reboot required after launching the nested installer");
            throw SetupStatus{kStatusRestartRequired};
        }
        if (code == kStatusIntermediateReboot) {
            SetupLog("Exiting due to intermediate reboot after launching the nested installer");
            // Marking the copy as failed keeps RemoveTempCopy, which deletes only a copied state,
            // from removing the files the resuming setup needs.
            Command(kLocNested).SetCopyState(CSetupCommandLine::kCopyFailed);
        } else {
            SetupLog("Exiting due to reboot after launching the nested installer");
        }
        throw SetupStatus{kStatusRestartStarted};
    }
    // A false wait with code 0 lets the sequence continue; any other code becomes the run's status
    // unchanged.
    if (code != 0) {
        SetupLogf("Exiting due to failure of the nested installer: %08X", static_cast<unsigned>(code));
        throw SetupStatus{code};
    }
}

void CInstaller::LaunchPostInstallApplications() {
    SetupLog("Launching any post-install applications");
    for (const auto& raw : Command(kLocLaunch).GetSetupData().GetLaunchApplications()) {
        const std::string text(TrimBlanks(raw));
        if (text.empty()) continue;
        const LaunchEntry entry = ParseLaunchEntry(text);
        // Blank entries and entries without a component code are skipped silently.
        if (entry.componentCode.empty()) continue;
        const char* path = package_.GetComponentPath(entry.componentCode);
        // A component with no path is quoted as an empty string and still started.
        const std::string command = QuotedPath(path ? path : "", kLocLaunch) + " " + entry.arguments;
        SetupLog("Command Line = " + command);
        PROCESS_INFORMATION info{};
        // Not tracked: the process is neither waited for nor kept as the last launched one, and
        // both handles are closed at once.
        if (!StartStepProcess(command.c_str(), nullptr, &info)) RaiseInternalError(kLocLaunch, HResultFromSystemError(::GetLastError()));
        ::CloseHandle(info.hProcess);
        ::CloseHandle(info.hThread);
    }
}

void CInstaller::RemoveTempCopy() {
    // Only a copy this run made is removed, and never when the copy state is failed or no command
    // line was set.
    if (!commandLine_ || commandLine_->GetCopyState() != CSetupCommandLine::kCopyCopied || sourceFolder_.empty())
        return;
    DeleteTree(sourceFolder_);
    std::string folder = sourceFolder_;
    // The trailing backslash is dropped so that the folder itself can be removed.
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    if (!WideRemoveDirectory(folder.c_str())) {
        SetupLogf("Failed to remove directory: \"%s\", Error code = 0x%08X", folder.c_str(),
                  static_cast<unsigned>(::GetLastError()));
        // A folder that cannot be removed now is logged and handed to LogForDeletion.
        LogForDeletion(folder);
    }
}

bool CInstaller::GetShortProductName(std::string& text) {
    text = package_.GetShortProductName();
    // An empty short name counts as none.
    return !text.empty();
}
