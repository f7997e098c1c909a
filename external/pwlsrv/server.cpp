// The public classes: each call forwards to the engine behind the server.
#include <cstring>

#include "external/pwlsrv/engine.h"
#include "external/pwlsrv/engine_log.h"
#include "external/pwlsrv/trust.h"

// Each PWLResult value has its own text; any other number falls through to "unknown result". Every
// text is a string literal with static storage, so a caller may keep the pointer as long as it
// likes.
const char* PWLResultText(unsigned long result) {
    switch (result) {
        case PWL_OK: return "success";
        case PWL_FAILED: return "the operation failed";
        case PWL_NOT_INITIALIZED: return "the update engine is not initialized";
        case PWL_BAD_ARGUMENT: return "a setting or argument is missing or bad";
        case PWL_FILE_ERROR: return "a local file could not be written or read";
        case PWL_NOT_FOUND: return "no such distribution";
        case PWL_SERVER_UNREACHABLE: return "the update server cannot be reached";
        case PWL_SERVER_ANSWER: return "the update server's answer cannot be used";
        case PWL_BAD_SIGNATURE: return "the update list is not signed by the publisher; it was refused";
        case PWL_MANIFEST_REPLAYED: return "the update list is older than one already seen, or differs from the one seen with its serial; it was refused";
        case PWL_VERIFY_FAILED: return "the downloaded file is not the published one; it was deleted";
        case PWL_BUSY: return "the download is already running";
        case PWL_BAD_STATE: return "the download is not ready for that";
        case PWL_NOT_CONFIGURED: return "updates are not configured in this development build";
        case PWL_MANIFEST_EXPIRED: return "the update list has expired; it was refused";
        case PWL_MANIFEST_OTHER_FEED: return "the update list was published for another product or channel; it was refused";
        case PWL_NOT_OFFERED: return "the update is no longer offered for the installed version; its download was dropped";
    }
    return "unknown result";
}

// Updates count as configured only when a trusted key blob is present. In a development build
// without a release key the blob is empty, so this returns false and a check reports
// PWL_NOT_CONFIGURED.
bool PWLUpdatesConfigured() { return !pwl::TrustedKeyBlob().empty(); }

// Names are ordered by strcmp, which compares bytes as unsigned values. The order is therefore
// case-sensitive: "Zeta" sorts before "alpha".
bool PWLNameLess::operator()(const foundation::cstring& a, const foundation::cstring& b) const {
    return std::strcmp(a.c_str(), b.c_str()) < 0;
}

// Without distribution data the result is UnknownDownloadSize. The size is narrowed to unsigned
// long; the manifest tests refuse a size of 4294967295, the same value as that marker.
unsigned long PWLDistribution::GetDownloadSize() const {
    return data_ ? static_cast<unsigned long>(data_->distribution.size) : PWLDownload::UnknownDownloadSize;
}

// The path is only stored; nothing is checked or opened until the engine reads the database.
unsigned long PWLDatabase::SetDBPath(const foundation::cstring& path) {
    path_ = path;
    return PWL_OK;
}

// The URL is copied into the engine as it is, with no validation here. An empty or bad address
// only shows up when a check runs.
unsigned long PWLDistributionManager::SetBaseServletURL(const foundation::cstring& url) {
    engine_->serverUrl = url.c_str();
    return PWL_OK;
}

// A missing trailing backslash is added so file names can be appended directly. For example,
// "C:\Temp" becomes "C:\Temp\". An empty folder stays empty.
unsigned long PWLDistributionManager::SetBaseDownloadDirectory(const foundation::cstring& folder) {
    engine_->downloadFolder = folder.c_str();
    if (!engine_->downloadFolder.empty() && engine_->downloadFolder.back() != '\\') engine_->downloadFolder += '\\';
    return PWL_OK;
}

// The fields are copied, so the caller's settings object need not outlive the call. Passing null
// only clears useProxy and leaves the earlier proxy fields in place.
unsigned long PWLDistributionManager::SetProxySettings(OVHTTPProxySettings* settings) {
    engine_->useProxy = settings != nullptr;
    if (settings) {
        engine_->proxy.proxyAddress = settings->proxyAddress;
        engine_->proxy.proxyPort = settings->proxyPort;
        engine_->proxy.useLogin = settings->useLogin;
        engine_->proxy.userName = settings->userName;
        engine_->proxy.password = settings->password;
    }
    return PWL_OK;
}

// A null version means every installed version is checked. Any exception is turned into
// PWL_FAILED, so none leaves the public interface.
unsigned long PWLDistributionManager::CheckForDistributions() {
    try {
        return engine_->Check(nullptr);
    } catch (...) {
        return PWL_FAILED;
    }
}

unsigned long PWLDistributionManager::CheckForDistributions(const PWLInstalledVersion& version) {
    try {
        return engine_->Check(&version);
    } catch (...) {
        return PWL_FAILED;
    }
}

// The reference points into the engine's map, and its pointers go stale at the next check,
// DeleteAllDistributions or Terminate.
const PWLDistributionMap& PWLDistributionManager::GetDistributionList() const { return engine_->distributionMap; }

long long PWLDistributionManager::GetRefusedManifestExpiry() const { return engine_->refusedExpiry(); }

// Returns nullptr when no distribution of the current list has that exact name (byte-wise
// comparison).
PWLDistribution* PWLDistributionManager::GetDistribution(const foundation::cstring& name) const {
    const auto found = engine_->distributionMap.find(name);
    return found == engine_->distributionMap.end() ? nullptr : found->second;
}

unsigned long PWLDistributionManager::CreateDownload(const foundation::cstring& name, PWLDownload** download) {
    try {
        return engine_->CreateDownload(name, download);
    } catch (...) {
        return PWL_FAILED;
    }
}

const PWLDownloadMap& PWLDistributionManager::ListAllDownloads() const { return engine_->downloadMap; }

// This always reports success; the downloads map is not touched.
unsigned long PWLDistributionManager::DeleteAllDistributions() {
    engine_->DeleteAllDistributions();
    return PWL_OK;
}

// The engine gets a reference back to this server, and the distribution manager is given the
// engine pointer here. Its calls therefore work straight after construction.
PWLServer::PWLServer() : engine_(new pwl::Engine(*this)) { distributions_.engine_ = engine_.get(); }

// Destruction runs Terminate, so running downloads are stopped and their threads joined before the
// engine is freed. Its result is discarded.
PWLServer::~PWLServer() { Terminate(); }

void PWLServer::SetDebugLevel(int level) { debugLevel = level; }

unsigned long PWLServer::SetLogBase(const foundation::cstring& folder) {
    logBase = folder;
    return PWL_OK;
}

// Every public entry into the engine is wrapped so that an exception becomes PWL_FAILED instead of
// unwinding into the caller.
unsigned long PWLServer::Initialize() {
    try {
        return engine_->Initialize();
    } catch (...) {
        return PWL_FAILED;
    }
}

unsigned long PWLServer::Terminate() {
    try {
        return engine_->Terminate();
    } catch (...) {
        return PWL_FAILED;
    }
}
