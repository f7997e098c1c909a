/*
 * Engine-side helpers for an update run, with no user interface. FindRunFolders picks the data and
 * download folders, and OpenEngine configures and initializes the engine from those folders and
 * the server settings. CheckForUpdates runs discovery and the check. BuildItem and
 * CollectPendingDownloads turn distributions and finished downloads into wizard items. The folder
 * choice itself is left to ChooseDataFolder and ChooseDownloadFolder, which receive the
 * file-system probes below as callbacks.
 */
#include "updates/update_session.h"

#include <windows.h>
#include <shlobj.h>

#include "updates/core/update_choices.h"
#include "win32/strings.h"

namespace updates {

namespace {

bool IsDirectory(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Succeeds whether the folder is new or already existed, but only when the path then really is a
// directory. An existing file with that name counts as a failure.
bool MakeFolder(const std::string& path) {
    return ::CreateDirectoryA(path.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS ? IsDirectory(path)
                                                                                                  : false;
}

// A missing key yields an empty string, which matches no product key in the callers' comparisons.
std::string Property(const PWLInstalledVersion& version, const char* key) {
    const auto found = version.properties.find(key);
    return found == version.properties.end() ? std::string() : std::string(found->second.c_str());
}

// Unequal lengths are rejected at once. Otherwise the system locale compares the strings without
// case, so "ABC" and "abc" are equal.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.c_str(),
                                                    static_cast<int>(a.size()), b.c_str(),
                                                    static_cast<int>(b.size())) == CSTR_EQUAL;
}

}  // namespace

void FindRunFolders(const std::string& kmtrayFolder, std::string& dataFolder, std::string& downloadFolder) {
    char appData[MAX_PATH] = {};
    // When the application-data folder cannot be found, ChooseDataFolder receives an empty path.
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData))) appData[0] = '\0';
    dataFolder = ChooseDataFolder(appData, kmtrayFolder, &MakeFolder);
    char temporary[MAX_PATH + 1] = {};
    // GetTempPathA returns 0 on failure, or the size it needs when the buffer is too small. Only a
    // nonzero length below the buffer size is used; anything else passes an empty string.
    const DWORD length = ::GetTempPathA(sizeof temporary, temporary);
    downloadFolder = ChooseDownloadFolder(length && length < sizeof temporary ? temporary : "", dataFolder,
                                          kmtrayFolder, &IsDirectory, &MakeFolder);
}

std::unique_ptr<PWLServer> OpenEngine(const SessionSettings& settings) {
    auto engine = std::make_unique<PWLServer>();
    engine->SetDebugLevel(settings.debugLevel);
    // Plugins are read from the program folder, while the database and the logs go into the data
    // folder.
    engine->GetInventoryManager()->pluginDirectory = (settings.kmtrayFolder + "\\dimpls").c_str();
    engine->GetDatabase()->SetDBPath((settings.dataFolder + "\\pwldb.dat").c_str());
    engine->SetLogBase(settings.dataFolder.c_str());
    engine->GetDistributionManager()->SetBaseServletURL(settings.serverUrl.c_str());
    engine->GetDistributionManager()->SetBaseDownloadDirectory(settings.downloadFolder.c_str());
    // All paths and the server URL must be set before Initialize. The proxy is set only
    // afterwards. On failure the unique_ptr destroys the engine.
    if (engine->Initialize() != PWL_OK) return nullptr;
    engine->GetDistributionManager()->SetProxySettings(settings.proxy);
    return engine;
}

unsigned long CheckForUpdates(PWLServer& engine, const std::string& productKey) {
    if (engine.GetInventoryManager()->DiscoverAllVersions() != PWL_OK) return PWL_OK;
    PWLDistributionManager& manager = *engine.GetDistributionManager();
    if (productKey.empty()) return manager.CheckForDistributions();
    bool matched = false;
    for (const auto& entry : engine.GetInventoryManager()->GetInstalledVersionList()) {
        if (!SameIgnoringCase(Property(*entry.second, "product"), productKey)) continue;
        matched = true;
        const unsigned long result = manager.CheckForDistributions(*entry.second);
        if (result != PWL_OK) return result;
    }
    return matched ? PWL_OK : PWL_NOT_FOUND;
}

bool BuildItem(PWLServer& engine, const PWLDistribution& distribution, const std::string& emptyDescription,
               UpdateItem& item) {
    const PWLInstalledVersion* version =
        engine.GetInventoryManager()->GetInstalledVersion(distribution.installedVersionName);
    // An unknown installed version returns false and leaves the item untouched.
    if (!version) return false;
    item.iconGroup = IconGroupForProduct(Property(*version, "product"));
    item.ownProduct = IsOwnProduct(Property(*version, "product"));
    item.size = distribution.GetDownloadSize();
    // Holds the [All] Description value of the description file, at most 2047 characters. With no
    // file name or no such key it stays empty, and emptyDescription is used instead.
    char description[2048] = {};
    if (!distribution.descriptionFile.empty())
        ::GetPrivateProfileStringA("All", "Description", "", description, sizeof description,
                                   distribution.descriptionFile.c_str());
    // The engine and the description files speak the ANSI code page; the
    // wizard's texts are UTF-8.
    item.description = description[0] ? win::AnsiToUtf8(ClipDescription(description)) : emptyDescription;
    item.productName = win::AnsiToUtf8(version->displayName.c_str());
    item.distributionName = distribution.name.c_str();
    // Every remaining field is reset so that a reused item carries nothing over; the caller sets
    // download where it has one.
    item.restartNeeded = false;
    item.download = nullptr;
    item.excluded = false;
    return true;
}

bool CollectPendingDownloads(PWLServer& engine, const std::string& emptyDescription, std::vector<UpdateItem>& items) {
    bool all = true;
    for (const auto& entry : engine.GetDistributionManager()->ListAllDownloads()) {
        PWLDownload* download = entry.second;
        // Only downloads in status 8 become items.
        if (download->status != 8) continue;
        UpdateItem item;
        if (!BuildItem(engine, *download->distribution, emptyDescription, item)) all = false;
        // Set after BuildItem, which clears it to null.
        item.download = download;
        items.push_back(item);
    }
    return all;
}

}  // namespace updates
