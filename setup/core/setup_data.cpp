/*
 * Load clears the object, reads the file through CIniFile into fixed arrays indexed by the
 * ValueIndex and ListIndex enums, and sets loaded_ only at its end. Every accessor checks loaded_
 * before answering. kKeys and kLists are read by those same indexes, so their order must match the
 * enums entry for entry.
 */
#include "setup/core/setup_data.h"

#include "setup/core/ini_file.h"
#include "setup/core/internal_error.h"
#include "setup/core/setup_log.h"

namespace {


// Key names in ValueIndex order: kKeys[i] fills values_[i], so PackageName must stay first to
// match kPackageName.
const char* const kKeys[] = {"PackageName", "CheckRegKey", "Platforms", "NestedInstall",
                             "MsiVersion", "AllowNTServer", "9xMsiInstaller", "NTMsiInstaller",
                             "9xMsiInstallerSHA256", "NTMsiInstallerSHA256"};
const char* const kLists[] = {"ProductFeatures", "PreviousVersionUninstall", "ShutdownApplication",
                              "IncompatibleAppExit", "IncompatibleAppUninstall", "UpgradeConditions",
                              "LaunchApplications", "NestedInstaller"};

}  // namespace

void CSetupData::Clear() {
    loaded_ = false;
    folder_.clear();
    for (auto& value : values_) value.clear();
    for (auto& list : lists_) list.clear();
}

bool CSetupData::Load(const std::string& folder, const std::string& name) {
    // Clearing first drops every value and list of an earlier load before the new file is read.
    Clear();
    folder_ = folder;
    const std::string path = folder + name;
    SetupLog("Loading setup data file: " + path);
    try {
        LoadFile(path);
    } catch (const COvIniFileException& e) {
        SetupLog(e.GetMessage());
        // The error code becomes the run's status: never let it read as success.
        RaiseInternalError(kLocSetupFile, e.GetErrorCode() ? e.GetErrorCode() : kHrFailed);
    }
    loaded_ = true;
    return true;
}

void CSetupData::LoadFile(const std::string& path) {
    CIniFile file;
    file.SetFileName(path);

    IniSection* section = nullptr;
    if (!file.GetSection("ProductInformation", &section)) RaiseInternalError(kLocSetupFile, kHrMissingSection);
    // Each value is trimmed of blanks; a missing key leaves its value empty, except PackageName,
    // which must be present.
    for (int i = 0; i < kValueCount; ++i) {
        std::string value;
        if (section->GetValue(kKeys[i], value))
            values_[i] = std::string(TrimBlanks(value));
        else if (i == kPackageName)
            RaiseInternalError(kLocSetupFile, kHrMissingValue);
    }

    // Only [ProductFeatures] is required; any other list section that is missing stays an empty
    // list.
    for (int i = 0; i < kListCount; ++i) {
        if (!file.GetSection(kLists[i], &section)) {
            if (i == kProductFeatures) RaiseInternalError(kLocSetupFile, kHrMissingSection);
            continue;
        }
        // A key line gives what follows its "="; any other line, comments
        // included, gives the whole line.
        for (const IniLine& line : section->GetLines()) {
            const std::string_view entry = TrimBlanks(line.GetValue());
            // Lines that trim to nothing are skipped, so no list ever holds an empty string.
            if (!entry.empty()) lists_[i].emplace_back(entry);
        }
    }
}

const std::string& CSetupData::GetFolder() const {
    // SetFolder does not check loaded_, but a folder set before Load is replaced, since Load
    // assigns folder_ after Clear.
    if (!loaded_) RaiseInternalError(kLocUseBeforeLoad, kHrAccessDenied);
    return folder_;
}

void CSetupData::AddPreviousVersionUninstall(const std::string& uninstallKey) {
    if (!loaded_) RaiseInternalError(kLocUseBeforeLoad, kHrAccessDenied);
    // The key is appended after those read from the file, so GetPreviousVersionUninstall then
    // answers the file's entries followed by the added ones.
    lists_[kPreviousVersionUninstall].push_back(uninstallKey);
}

const std::string& CSetupData::Value(ValueIndex i) const {
    if (!loaded_) RaiseInternalError(kLocUseBeforeLoad, kHrAccessDenied);
    return values_[i];
}

const CSetupData::List& CSetupData::Entries(ListIndex i) const {
    if (!loaded_) RaiseInternalError(kLocUseBeforeLoad, kHrAccessDenied);
    return lists_[i];
}
