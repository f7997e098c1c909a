// The engine side of an update run: the engine set up with the run's folders
// and settings, the check (all products or one product key), the downloads
// still waiting to be installed, and the items built from distributions. No
// user interface: the run object shows the notice, the messages and the wizard.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "external/pwlsrv/pwlsrv.h"
#include "updates/update_item.h"

namespace updates {

struct SessionSettings {
    std::string kmtrayFolder;  // without a trailing backslash
    std::string serverUrl;     // banner.ini [All] "UpdateUrl"
    int debugLevel = 0;
    std::string dataFolder;    // ChooseDataFolder
    std::string downloadFolder;  // ChooseDownloadFolder
    OVHTTPProxySettings* proxy = nullptr;  // none: a direct connection
};

// The folders of a run on this system (application data, temporary folder).
void FindRunFolders(const std::string& kmtrayFolder, std::string& dataFolder, std::string& downloadFolder);

// A constructed and initialized engine, or none when Initialize failed.
std::unique_ptr<PWLServer> OpenEngine(const SessionSettings& settings);

// Discovery and the check: every product when productKey is empty,
// otherwise each installed version of that product (without regard to case)
// until one fails; no such installed version is a failure (PWL_NOT_FOUND).
// A failed discovery counts as a successful check of nothing.
unsigned long CheckForUpdates(PWLServer& engine, const std::string& productKey);

// An item from a distribution; false when its installed version is unknown.
// emptyDescription stands in for a distribution without a description.
bool BuildItem(PWLServer& engine, const PWLDistribution& distribution, const std::string& emptyDescription,
               UpdateItem& item);

// Every download in status 8 (downloaded, not installed) as an item with its
// download; false when an item could not be built (it is kept all the same).
bool CollectPendingDownloads(PWLServer& engine, const std::string& emptyDescription, std::vector<UpdateItem>& items);

}  // namespace updates
