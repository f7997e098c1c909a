// The engine behind the public classes: settings, the database, the verified
// manifest of the run, the distribution list and the downloads.
#pragma once
#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "external/pwlsrv/core/decisions.h"
#include "external/pwlsrv/core/manifest.h"
#include "external/pwlsrv/pwlsrv.h"
#include "httpclient/ovhttp.h"
#include "win32/sync.h"

struct PWLDistributionData {
    pwl::Distribution distribution;
    std::string url;  // resolved against the manifest's address
};

namespace pwl {

class Engine {
public:
    explicit Engine(PWLServer& server) : server_(server) {}
    ~Engine() { Terminate(); }

    unsigned long Initialize();
    unsigned long Terminate();
    bool initialized() const { return initialized_; }

    std::string serverUrl;
    std::string downloadFolder;
    bool useProxy = false;
    OVHTTPProxySettings proxy;

    unsigned long Check(const PWLInstalledVersion* only);
    PWLDistributionMap distributionMap;
    PWLDownloadMap downloadMap;
    unsigned long CreateDownload(const foundation::cstring& name, PWLDownload** download);
    void DeleteAllDistributions();

    // Stores a download's new status in the database (any thread).
    void SetStatus(PWLDownload& download, unsigned long status);
    // A client set up with the proxy settings of the run.
    void Configure(OVHTTP& http) const;
    std::string LogFolder() const;
    // The expiry of the last manifest refused as expired (UTC seconds since 1970), or 0.
    std::int64_t refusedExpiry() const { return refusedExpiry_; }

private:
    unsigned long FetchManifest();
    void Offer(const PWLInstalledVersion& version);
    std::unique_ptr<PWLDistribution> MakeDistribution(const Distribution& d, const std::string& url,
                                                      const std::string& installedVersion);
    PWLDownload* AddDownload(std::unique_ptr<PWLDistribution> distribution, unsigned long status,
                             const std::string& path);
    void LoadDatabase();
    bool SaveDatabase();  // with lock_ held
    void KeepAcceptedMark();  // in the database and the registry, with lock_ held

    PWLServer& server_;
    bool initialized_ = false;
    win::CriticalSection lock_;  // the database file and mark_
    AcceptedMark mark_;          // the last manifest accepted
    std::int64_t refusedExpiry_ = 0;
    std::unique_ptr<Manifest> manifest_;
    std::string manifestUrl_;
    std::vector<std::unique_ptr<PWLDistribution>> distributions_;
    std::vector<std::unique_ptr<PWLDownload>> downloads_;
    std::set<std::string> descriptionFiles_;
};

}  // namespace pwl
