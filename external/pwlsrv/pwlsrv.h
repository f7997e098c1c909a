// pwlsrv: the update engine. It finds the installed products from plug-in
// descriptions, fetches the update server's signed manifest through OVHTTP,
// downloads distributions on threads of its own (each verified against the
// manifest's SHA-256), runs their installers and keeps every download's status
// in its database across runs.
//
// Results are unsigned long codes, 0 meaning success (PWLResult). Texts are
// foundation::cstring. Maps are ordered by name (byte order) and hold
// pointers the engine owns; they stay valid until the call that replaces
// them (a new check, DeleteAllDistributions, Terminate).
#pragma once
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "foundation/cstring.h"

class OVHTTPProxySettings;

namespace pwl {
class Engine;
struct DownloadJob;
}  // namespace pwl

enum PWLResult : unsigned long {
    PWL_OK = 0,
    PWL_FAILED = 1,
    PWL_NOT_INITIALIZED = 2,
    PWL_BAD_ARGUMENT = 3,
    PWL_FILE_ERROR = 4,
    PWL_NOT_FOUND = 5,
    PWL_SERVER_UNREACHABLE = 6,    // no connection to the update server
    PWL_SERVER_ANSWER = 7,         // the server answered, but not with a manifest we can read
    PWL_BAD_SIGNATURE = 8,         // unsigned, or the signature does not verify
    PWL_MANIFEST_REPLAYED = 9,     // older than the last manifest accepted, or its serial with other bytes
    PWL_VERIFY_FAILED = 10,        // a download's SHA-256 differs from the manifest's
    PWL_BUSY = 11,                 // the download is running already
    PWL_BAD_STATE = 12,            // e.g. installing what is not downloaded
    PWL_NOT_CONFIGURED = 13,       // a development build: no release key, no manifest is trusted
    PWL_MANIFEST_EXPIRED = 14,     // its signed expiry lies more than a day in the past
    PWL_MANIFEST_OTHER_FEED = 15,  // signed for another feed
    PWL_NOT_OFFERED = 16,          // a pending download no longer offered for what is installed; dropped
};

// An English text for a result, for logs and messages.
const char* PWLResultText(unsigned long result);

// False in a development build, which was given no release key: it trusts no
// manifest, and a check reports PWL_NOT_CONFIGURED.
bool PWLUpdatesConfigured();

struct PWLNameLess {
    bool operator()(const foundation::cstring& a, const foundation::cstring& b) const;
};

class PWLInstalledVersion;
class PWLDistribution;
class PWLDownload;
using PWLPropertyMap = std::map<foundation::cstring, foundation::cstring, PWLNameLess>;
using PWLInstalledVersionMap = std::map<foundation::cstring, PWLInstalledVersion*, PWLNameLess>;
using PWLDistributionMap = std::map<foundation::cstring, PWLDistribution*, PWLNameLess>;
using PWLDownloadMap = std::map<foundation::cstring, PWLDownload*, PWLNameLess>;

// An installed product, found through one plug-in description.
class PWLInstalledVersion {
public:
    foundation::cstring name;         // the description's file name without ".ini"
    foundation::cstring displayName;
    // "product" (product key), "version" (four parts), "source" (where the version was read)
    PWLPropertyMap properties;
};

// An update the server offers for one installed version.
class PWLDistribution {
public:
    foundation::cstring name;
    foundation::cstring installedVersionName;
    foundation::cstring version;
    // An INI file whose [All] "Description" holds the distribution's description.
    foundation::cstring descriptionFile;

    unsigned long GetDownloadSize() const;

private:
    friend class pwl::Engine;
    friend class PWLDownload;
    std::shared_ptr<const struct PWLDistributionData> data_;
};

// Progress callback of StartDownload: name, two values for the engine's own
// use, kind (1 progress, 2 failed, 4 stopped, 8 finished), transfer rate in
// bytes per second or PWLDownload::UnknownTransferRate, size, bytes done,
// milliseconds since the start, and the caller's value. Nonzero asks the
// engine to stop. Called on the engine's thread.
typedef int (*PWLDownloadCallback)(const char* name, unsigned long status, unsigned long result, unsigned long kind,
                                   unsigned long rate, unsigned long size, unsigned long done,
                                   unsigned long elapsedMs, void* context);

class PWLDownload {
public:
    static const unsigned long UnknownDownloadSize = 0xFFFFFFFFul;
    static const unsigned long UnknownTransferRate = 0xFFFFFFFFul;
    enum Kind : unsigned long { Progress = 1, Failed = 2, Stopped = 4, Finished = 8 };

    PWLDistribution* distribution = nullptr;  // owned by the download
    // 0 none, 1 downloading, 2 failed, 4 stopped, 8 downloaded, 24 installing,
    // 40 install failed, 72 declined, 136 installed, 392 installed, restart needed
    std::atomic<unsigned long> status{0};
    foundation::cstring localFile;

    // Downloads into the download folder, verifies the file against the
    // manifest's SHA-256 (a mismatch deletes it and fails) and reports every
    // intervalMs. Asynchronous: returns at once; done receives an event the
    // caller closes, signalled at the end. A file already there that verifies
    // is not fetched again.
    unsigned long StartDownload(PWLDownloadCallback callback, void* context, unsigned long intervalMs,
                                bool asynchronous, HANDLE* done);
    // Checks that the download is still offered for the installed version
    // (otherwise drops it: PWL_NOT_OFFERED), verifies the file once more and
    // starts its installer (ShellExecuteEx;
    // msiexec for .msi, with a log in the log folder). The file is held open
    // against writers until the installer ends. Asynchronous: done receives
    // an event signalled when the installer has ended and the status is set.
    unsigned long InstallDownload(bool asynchronous, HANDLE* done);
    unsigned long SetDownloadStatus(unsigned long status);
    unsigned long GetDownloadStatus() const { return status; }

    ~PWLDownload();

private:
    friend class pwl::Engine;
    PWLDownload() = default;
    pwl::Engine* engine_ = nullptr;
    std::unique_ptr<PWLDistribution> ownDistribution_;
    foundation::cstring installedVersion_;
    std::unique_ptr<pwl::DownloadJob> job_;
    bool dropped_ = false;  // no longer kept in the database
};

class PWLInventoryManager {
public:
    foundation::cstring pluginDirectory;  // the "\dimpls" folder

    // Reads every *.ini of the plug-in folder; 0 also when none is installed.
    unsigned long DiscoverAllVersions();
    const PWLInstalledVersionMap& GetInstalledVersionList() const { return versions_; }
    PWLInstalledVersion* GetInstalledVersion(const foundation::cstring& name) const;
    // The installed version as its plug-in says now, outside the list; none
    // when it is not installed.
    std::unique_ptr<PWLInstalledVersion> ReadInstalledVersion(const foundation::cstring& name) const;

private:
    friend class pwl::Engine;
    PWLInstalledVersionMap versions_;
    std::vector<std::unique_ptr<PWLInstalledVersion>> owned_;
};

class PWLDatabase {
public:
    unsigned long SetDBPath(const foundation::cstring& path);
    const foundation::cstring& GetDBPath() const { return path_; }

private:
    foundation::cstring path_;
};

class PWLDistributionManager {
public:
    unsigned long SetBaseServletURL(const foundation::cstring& url);
    unsigned long SetBaseDownloadDirectory(const foundation::cstring& folder);
    // Copies the settings; null for a direct connection.
    unsigned long SetProxySettings(OVHTTPProxySettings* settings);

    // Fetches and verifies the manifest and offers what fits the installed
    // versions (or the one given). Replaces the distribution list.
    unsigned long CheckForDistributions();
    unsigned long CheckForDistributions(const PWLInstalledVersion& version);
    const PWLDistributionMap& GetDistributionList() const;
    // After PWL_MANIFEST_EXPIRED: the manifest's expiry, UTC seconds since 1970.
    long long GetRefusedManifestExpiry() const;
    PWLDistribution* GetDistribution(const foundation::cstring& name) const;

    // The download of a distribution of the current list: the one kept from an
    // earlier run when it is for the same file, otherwise a new one.
    unsigned long CreateDownload(const foundation::cstring& name, PWLDownload** download);
    const PWLDownloadMap& ListAllDownloads() const;
    // Forgets the distribution list; downloads stay.
    unsigned long DeleteAllDistributions();

private:
    friend class PWLServer;
    pwl::Engine* engine_ = nullptr;
};

class PWLServer {
public:
    PWLServer();
    virtual ~PWLServer();
    PWLServer(const PWLServer&) = delete;
    PWLServer& operator=(const PWLServer&) = delete;

    void SetDebugLevel(int level);
    unsigned long SetLogBase(const foundation::cstring& folder);
    // Reads the database (a damaged one is set aside and started afresh) and
    // discovers the installed versions. 0 before anything below.
    unsigned long Initialize();
    // Stops running downloads, waits for their threads, removes the
    // description files. The downloads' statuses are already stored.
    unsigned long Terminate();

    PWLInventoryManager* GetInventoryManager() { return &inventory_; }
    PWLDistributionManager* GetDistributionManager() { return &distributions_; }
    PWLDatabase* GetDatabase() { return &database_; }

    int debugLevel = 0;
    foundation::cstring logBase;

private:
    PWLInventoryManager inventory_;
    PWLDatabase database_;
    PWLDistributionManager distributions_;
    std::unique_ptr<pwl::Engine> engine_;
};
