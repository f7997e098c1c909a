// The engine behind the public classes: settings, the database, the verified
// manifest of the run, the distribution list and the downloads.
#pragma once
#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "external/pwlsrv/core/database_format.h"
#include "external/pwlsrv/core/decisions.h"
#include "external/pwlsrv/core/manifest.h"
#include "external/pwlsrv/pwlsrv.h"
#include "httpclient/ovhttp.h"
#include "win32/sync.h"

struct PWLDistributionData {
    pwl::Distribution distribution;  // as the signed manifest gives it
    std::string url;  // resolved against the manifest's address
    pwl::Sha256Digest manifestDigest{};  // of the signed manifest it came from
    std::string manifestUrl;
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
    // Whether the download is still offered for its installed version as its
    // plug-in says now; if not, the download is dropped (logged, its file
    // deleted, no longer in the list or the database). A product no longer
    // installed drops it only when orUninstalled is set.
    bool KeepIfStillOffered(PWLDownload& download, bool orUninstalled);
    // A client set up with the proxy settings of the run.
    void Configure(OVHTTP& http) const;
    std::string LogFolder() const;
    // The expiry of the last manifest refused as expired (UTC seconds since 1970), or 0.
    std::int64_t refusedExpiry() const { return refusedExpiry_; }

private:
    unsigned long FetchManifest();
    void Offer(const PWLInstalledVersion& version);
    std::unique_ptr<PWLDistribution> MakeDistribution(const Distribution& d, const std::string& manifestUrl,
                                                      const Sha256Digest& manifestDigest,
                                                      const std::string& installedVersion);
    PWLDownload* AddDownload(std::unique_ptr<PWLDistribution> distribution, unsigned long status,
                             const std::string& path);
    void LoadDatabase();
    // Why a record of the database cannot be trusted, or empty; its signed
    // manifest in signedEntry.
    std::string CheckRecord(const DownloadRecord& record, std::map<std::string, std::unique_ptr<Manifest>>& manifests,
                            Distribution& signedEntry);
    std::string SignedManifestPath(const Sha256Digest& digest) const;
    void RemoveUnusedManifests();
    bool SaveDatabase();  // with lock_ held
    void KeepAcceptedMark();  // in the database and the registry, with lock_ held

    PWLServer& server_;
    bool initialized_ = false;
    win::CriticalSection lock_;  // the database file and mark_
    AcceptedMark mark_;          // the last manifest accepted
    std::int64_t refusedExpiry_ = 0;
    std::unique_ptr<Manifest> manifest_;
    std::string manifestUrl_;
    std::string manifestText_;  // as served and verified, kept beside the database for its downloads
    Sha256Digest manifestBodyDigest_{};
    std::vector<std::unique_ptr<PWLDistribution>> distributions_;
    std::vector<std::unique_ptr<PWLDownload>> downloads_;
    std::set<std::string> descriptionFiles_;
};

}  // namespace pwl
