/*
 * Runs the update engine. It loads and saves the download database, fetches and judges the signed
 * manifest, offers distributions for each installed product, and keeps the download records.
 * FetchManifest checks the signature, hashes the body and judges it against the accepted mark (a
 * serial and a body digest) before anything is offered, and Check then turns the manifest into
 * distributions. Each download record carries the digest of the manifest it came from, and
 * LoadDatabase trusts a record only when that manifest, kept beside the database, still verifies.
 * lock_ guards the mark, the download map and every database save, including those made from
 * download threads through SetStatus.
 */
#include "external/pwlsrv/engine.h"

#include "external/pwlsrv/accepted_mark.h"

#include "external/pwlsrv/core/database_format.h"
#include "external/pwlsrv/core/decisions.h"
#include "external/pwlsrv/crypto.h"
#include "external/pwlsrv/download_job.h"
#include "external/pwlsrv/engine_log.h"
#include "external/pwlsrv/file_util.h"
#include "external/pwlsrv/trust.h"
#include "win32/handle.h"

// The feed this build follows (CMake input KM_UPDATE_FEED).
#ifndef KM_UPDATE_FEED
#define KM_UPDATE_FEED "keepmark"
#endif

namespace pwl {

namespace {

// The feed that JudgeManifest and CheckRecord compare against a manifest's feed, and under which
// the accepted mark is kept in the registry.
const char kFeed[] = KM_UPDATE_FEED;

// FILETIME counts 100 ns ticks since 1601. Subtracting the offset to 1970 and dividing by 10^7
// gives Unix seconds.
std::int64_t UtcNow() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    return static_cast<std::int64_t>((value.QuadPart - 116444736000000000ULL) / 10000000ULL);
}

// Header, server and not-found errors mean the server answered with something unusable. Every
// other error counts as the server being unreachable.
unsigned long MapHttpError(int result) {
    switch (result) {
        case OVHTTP_ParseHeaderFailed:
        case OVHTTP_ServerError:
        case OVHTTP_ServerUrlNotFound: return PWL_SERVER_ANSWER;
        default: return PWL_SERVER_UNREACHABLE;
    }
}

}  // namespace

unsigned long Engine::Initialize() {
    // A second call does nothing more, so the database is loaded only once per initialization.
    if (initialized_) return PWL_OK;
    SetLogTarget(server_.debugLevel, server_.logBase.c_str());
    // Without a database path or a download folder, the engine stays uninitialized.
    if (server_.GetDatabase()->GetDBPath().empty() || downloadFolder.empty()) return PWL_BAD_ARGUMENT;
    if (TrustedKeyBlob().empty())
        Log(kLogAlways, "development build: no release key was built in, so updates are not configured");
    LoadDatabase();
    initialized_ = true;
    // A failed discovery still leaves the engine initialized and returns PWL_OK. Only the recheck
    // of pending installs is skipped.
    if (server_.GetInventoryManager()->DiscoverAllVersions() != PWL_OK) {
        Log(1, "discovery failed");
        return PWL_OK;
    }
    // What waits to be installed must still be wanted: a version installed
    // meanwhile, or a record pointed at an older release, drops it.
    std::vector<PWLDownload*> pending;
    // The downloaded records are collected first and then checked. Passing false keeps one whose
    // product is not found at all, as the following comment says.
    for (const auto& download : downloads_)
        if (download->status == kStatusDownloaded) pending.push_back(download.get());
    // (A product whose plug-in is gone is still listed, as the run expects;
    // it is dropped when its install is asked for.)
    for (PWLDownload* download : pending) KeepIfStillOffered(*download, false);
    return PWL_OK;
}

unsigned long Engine::Terminate() {
    // Every job is stopped and joined before any job object is destroyed.
    for (auto& download : downloads_)
        if (download->job_) download->job_->Stop();
    for (auto& download : downloads_) download->job_.reset();
    DeleteAllDistributions();
    // The description .ini files that MakeDistribution wrote are removed with the distributions.
    for (const std::string& file : descriptionFiles_) ::DeleteFileA(file.c_str());
    descriptionFiles_.clear();
    downloadMap.clear();
    downloads_.clear();
    initialized_ = false;
    return PWL_OK;
}

void Engine::Configure(OVHTTP& http) const {
    if (useProxy) {
        http.UseProxyServer(true);
        http.SetProxySettings(&proxy);
    }
}

std::string Engine::LogFolder() const {
    // logBase takes precedence. The download folder is used only when logBase is empty.
    if (!server_.logBase.empty()) return server_.logBase.c_str();
    return downloadFolder;
}

unsigned long Engine::FetchManifest() {
    // The old manifest is cleared first, so a failed fetch leaves none behind and the next Check
    // fetches again.
    manifest_.reset();
    const std::string url = ManifestUrl(serverUrl);
    const std::vector<std::uint8_t> key = TrustedKeyBlob();
    if (key.empty()) {
        // Nothing could ever verify: not a bad signature, a build without a key.
        Log(kLogAlways, "no update check: updates are not configured in this development build");
        return PWL_NOT_CONFIGURED;
    }
    OVHTTP http;
    Configure(http);
    if (http.SetURL(url.c_str()) != 0) return PWL_SERVER_UNREACHABLE;
    std::string text;
    std::vector<char> piece(64 * 1024);
    for (;;) {
        int count = 0;
        const int result = http.DoGetIntoBuffer(piece.data(), static_cast<int>(piece.size()), &count);
        if (result != OVHTTP_SUCCESS) {
            Log(1, "manifest %s: OVHTTP error %d", url.c_str(), result);
            return MapHttpError(result);
        }
        if (count <= 0) break;
        text.append(piece.data(), static_cast<std::size_t>(count));
        // The limit is checked after each append, so the text grows by at most one 64 KiB piece
        // past kMaxManifestSize.
        if (text.size() > kMaxManifestSize) {
            Log(1, "manifest %s: larger than %u bytes", url.c_str(), static_cast<unsigned>(kMaxManifestSize));
            return PWL_SERVER_ANSWER;
        }
    }
    std::string_view body;
    std::vector<std::uint8_t> signature;
    ManifestProblem problem;
    // An oversized signature block is treated as a bad server answer. Every other split problem is
    // refused as a bad signature and always logged.
    if (!SplitSignedManifest(text, body, signature, problem)) {
        Log(problem.error == ManifestError::TooLarge ? 1 : kLogAlways, "manifest %s refused: %s", url.c_str(),
            problem.ToString().c_str());
        return problem.error == ManifestError::TooLarge ? PWL_SERVER_ANSWER : PWL_BAD_SIGNATURE;
    }
    // The signature is checked before the body is parsed, so only signed text reaches the parser.
    if (!VerifyRsaSha256(key, body, signature)) {
        Log(kLogAlways, "manifest %s refused: the signature does not verify", url.c_str());
        return PWL_BAD_SIGNATURE;
    }
    Sha256Digest digest{};
    Sha256 hash;
    // The body's digest identifies this exact manifest in the accepted mark and in every download
    // record made from it.
    if (!hash.ok() || !hash.Update(body.data(), body.size()) || !hash.Finish(digest)) return PWL_FAILED;
    auto manifest = std::make_unique<Manifest>();
    if (!ParseManifestBody(body, *manifest, problem)) {
        Log(1, "manifest %s refused: %s", url.c_str(), problem.ToString().c_str());
        return PWL_SERVER_ANSWER;
    }
    {
        // mark_ is read and updated under lock_ because SaveDatabase, which writes it out, also
        // runs from download threads.
        win::ScopedLock hold(lock_);
        const auto serial = static_cast<unsigned long long>(manifest->serial);
        const auto last = static_cast<unsigned long long>(mark_.serial);
        switch (JudgeManifest(*manifest, digest, mark_, kFeed, UtcNow())) {
            case ManifestVerdict::OtherFeed:
                Log(kLogAlways, "manifest %s refused: it was published for the feed \"%s\", not \"%s\"", url.c_str(),
                    manifest->feed.c_str(), kFeed);
                return PWL_MANIFEST_OTHER_FEED;
            case ManifestVerdict::Older:
                Log(kLogAlways, "manifest %s refused: serial %llu is older than %llu", url.c_str(), serial, last);
                return PWL_MANIFEST_REPLAYED;
            case ManifestVerdict::Reissued:
                Log(kLogAlways, "manifest %s refused: serial %llu was accepted before with other content", url.c_str(),
                    serial);
                return PWL_MANIFEST_REPLAYED;
            case ManifestVerdict::Expired:
                refusedExpiry_ = manifest->expires;
                Log(kLogAlways, "manifest %s refused: serial %llu expired on %s (the clock says %s)", url.c_str(),
                    serial, FormatUtcTime(manifest->expires).c_str(), FormatUtcTime(UtcNow()).c_str());
                return PWL_MANIFEST_EXPIRED;
            case ManifestVerdict::Accepted: break;
        }
        // The mark moves on to a higher serial, or it records a digest when none was kept yet.
        // Accepting the same serial again leaves it unchanged.
        if (manifest->serial > mark_.serial || !mark_.haveDigest) {
            mark_.serial = manifest->serial;
            mark_.haveDigest = true;
            mark_.digest = digest;
            KeepAcceptedMark();
        }
    }
    Log(2, "manifest %s accepted: serial %llu, %u distributions", url.c_str(),
        static_cast<unsigned long long>(manifest->serial), static_cast<unsigned>(manifest->distributions.size()));
    // The engine's manifest state changes only after acceptance, so a refused fetch keeps none of
    // it.
    manifest_ = std::move(manifest);
    manifestUrl_ = url;
    manifestText_ = std::move(text);
    manifestBodyDigest_ = digest;
    return PWL_OK;
}

// A check for one product reuses the manifest already held when there is one. A full check always
// fetches and rebuilds every distribution.
unsigned long Engine::Check(const PWLInstalledVersion* only) {
    if (!initialized_) return PWL_NOT_INITIALIZED;
    if (!only || !manifest_) {
        const unsigned long result = FetchManifest();
        if (result != PWL_OK) return result;
    }
    if (!only) {
        distributionMap.clear();
        distributions_.clear();
        for (const auto& entry : server_.GetInventoryManager()->GetInstalledVersionList()) Offer(*entry.second);
    } else {
        Offer(*only);
    }
    return PWL_OK;
}

// A version without both the product and version properties, or whose version does not parse
// strictly, is offered nothing.
void Engine::Offer(const PWLInstalledVersion& version) {
    const auto product = version.properties.find("product");
    const auto text = version.properties.find("version");
    Version installed;
    if (product == version.properties.end() || text == version.properties.end() ||
        !ParseVersion(text->second.c_str(), installed))
        return;
    for (const Distribution& d : manifest_->distributions) {
        if (!IsOffered(d, product->second.c_str(), installed)) continue;
        auto distribution = MakeDistribution(d, manifestUrl_, manifestBodyDigest_, version.name.c_str());
        // A later distribution with the same name replaces the map entry, while both stay in
        // distributions_.
        distributionMap[distribution->name] = distribution.get();
        distributions_.push_back(std::move(distribution));
    }
}

std::unique_ptr<PWLDistribution> Engine::MakeDistribution(const Distribution& d, const std::string& manifestUrl,
                                                          const Sha256Digest& manifestDigest,
                                                          const std::string& installedVersion) {
    // The data is held through a shared pointer, so the distribution and any running download
    // thread share one copy.
    auto distribution = std::make_unique<PWLDistribution>();
    auto data = std::make_shared<PWLDistributionData>();
    data->distribution = d;
    data->url = ResolveUrl(manifestUrl, d.url);
    data->manifestDigest = manifestDigest;
    data->manifestUrl = manifestUrl;
    distribution->data_ = data;
    distribution->name = d.name.c_str();
    distribution->installedVersionName = installedVersion.c_str();
    distribution->version = d.versionText.c_str();
    // The file name is joined directly to downloadFolder, as the download path is in
    // CreateDownload. descriptionFile is set only when the write succeeded.
    const std::string file = downloadFolder + "pwl-" + d.name + ".ini";
    if (::WritePrivateProfileStringA("All", "Description", d.description.c_str(), file.c_str())) {
        descriptionFiles_.insert(file);
        distribution->descriptionFile = file.c_str();
    }
    return distribution;
}

unsigned long Engine::CreateDownload(const foundation::cstring& name, PWLDownload** download) {
    if (!download) return PWL_BAD_ARGUMENT;
    *download = nullptr;
    if (!initialized_) return PWL_NOT_INITIALIZED;
    PWLDistribution* distribution = server_.GetDistributionManager()->GetDistribution(name);
    if (!distribution) return PWL_NOT_FOUND;
    const PWLDistributionData& data = *distribution->data_;
    const auto known = downloadMap.find(name);
    if (known != downloadMap.end()) {
        PWLDownload& kept = *known->second;
        const Distribution& old = kept.distribution->data_->distribution;
        // The same SHA-256 and the same file name, ignoring case, reuse the existing download and
        // its state.
        if (old.sha256 == data.distribution.sha256 && EqualsIgnoringCase(old.file, data.distribution.file)) {
            *download = &kept;
            return PWL_OK;
        }
        // A republished distribution cannot replace a download whose job is still running.
        if (kept.job_ && kept.job_->Running()) return PWL_BUSY;
        // Republished under the same name: the old file is of no use any more.
        ::DeleteFileA(kept.localFile.c_str());
        win::ScopedLock hold(lock_);
        // Erasing from downloads_ destroys the old PWLDownload and its distribution, so the old
        // pointer must not be used after this.
        downloadMap.erase(known);
        for (auto it = downloads_.begin(); it != downloads_.end(); ++it)
            if (it->get() == &kept) {
                downloads_.erase(it);
                break;
            }
    }
    // The signed manifest stays beside the database while a download needs
    // it: the record is checked against it in every later run.
    if (data.manifestDigest == manifestBodyDigest_ && !manifestText_.empty() &&
        !WriteFileReplacing(SignedManifestPath(data.manifestDigest), manifestText_)) {
        Log(kLogAlways, "%s: its signed manifest could not be kept", data.distribution.name.c_str());
        return PWL_FILE_ERROR;
    }
    // The download gets its own copy of the distribution, independent of distributions_, which the
    // next Check clears.
    auto copy = MakeDistribution(data.distribution, data.manifestUrl, data.manifestDigest,
                                 distribution->installedVersionName.c_str());
    *download = AddDownload(std::move(copy), kStatusNone, downloadFolder + data.distribution.file);
    win::ScopedLock hold(lock_);
    // The new record is saved at once with status none.
    SaveDatabase();
    return PWL_OK;
}

PWLDownload* Engine::AddDownload(std::unique_ptr<PWLDistribution> distribution, unsigned long status,
                                 const std::string& path) {
    std::unique_ptr<PWLDownload> download(new PWLDownload());
    download->engine_ = this;
    download->distribution = distribution.get();
    // The download owns its distribution through ownDistribution_, while distribution is the raw
    // pointer that other code reads.
    download->ownDistribution_ = std::move(distribution);
    download->status = status;
    download->localFile = path.c_str();
    PWLDownload* raw = download.get();
    win::ScopedLock hold(lock_);
    downloadMap[raw->distribution->name] = raw;
    downloads_.push_back(std::move(download));
    return raw;
}

void Engine::DeleteAllDistributions() {
    distributionMap.clear();
    distributions_.clear();
    manifest_.reset();
}

void Engine::SetStatus(PWLDownload& download, unsigned long status) {
    win::ScopedLock hold(lock_);
    // Every status change is written to disk at once, under the same lock that the other saves
    // take.
    download.status = status;
    SaveDatabase();
}

void Engine::LoadDatabase() {
    const std::string path = server_.GetDatabase()->GetDBPath().c_str();
    std::string text;
    DatabaseContent content;
    // The database is read only up to 16 MiB.
    const FileRead read = ReadWholeFile(path, 16 * 1024 * 1024, text);
    // A database that was read but does not parse is moved aside as ".bad". Any read result other
    // than Ok, TooLarge or Failed starts from the empty content without a log line.
    if (read == FileRead::Ok && !ParseDatabase(text, content)) {
        // Kept aside for a look, never read again; the engine goes on with an empty one.
        Log(1, "database %s is damaged; starting a new one", path.c_str());
        ::MoveFileExA(path.c_str(), (path + ".bad").c_str(), MOVEFILE_REPLACE_EXISTING);
        content = DatabaseContent();
    } else if (read == FileRead::TooLarge || read == FileRead::Failed) {
        Log(1, "database %s cannot be read; starting a new one", path.c_str());
    }
    // The highest of every place that keeps it: a lost database, or a new
    // profile, must not lower it.
    AcceptedMark kept;
    kept.serial = content.lastSerial;
    kept.haveDigest = content.haveManifestDigest;
    kept.digest = content.manifestDigest;
    AcceptedMark compiled;
    compiled.serial = CompiledMinimumSerial();
    // The mark is combined pairwise through HigherMark from four sources: the database, the
    // compiled minimum, and the per-user and per-machine registry values.
    mark_ = HigherMark(HigherMark(kept, compiled),
                       HigherMark(ReadAcceptedMark(HKEY_CURRENT_USER, kFeed), ReadAcceptedMark(HKEY_LOCAL_MACHINE, kFeed)));
    if (mark_.serial > kept.serial)
        Log(1, "the last accepted serial is %llu (the database had %llu)", static_cast<unsigned long long>(mark_.serial),
            static_cast<unsigned long long>(kept.serial));
    // A record is believed only as far as its signed manifest goes: anyone
    // with the user's rights can rewrite the database and its checksum.
    std::map<std::string, std::unique_ptr<Manifest>> manifests;
    for (const DownloadRecord& r : content.downloads) {
        Distribution signedEntry;
        // Each manifest is verified at most once per load, since the map caches a failed manifest
        // as a null entry.
        const std::string why = CheckRecord(r, manifests, signedEntry);
        if (!why.empty()) {
            Log(kLogAlways, "download %s dropped from the database: %s", r.distribution.name.c_str(), why.c_str());
            continue;
        }
        unsigned long status = StatusOnLoad(r.status);
        // Only a downloaded record whose file is missing is downgraded. Other statuses keep
        // whatever StatusOnLoad returned.
        if (status == kStatusDownloaded && ::GetFileAttributesA(r.path.c_str()) == INVALID_FILE_ATTRIBUTES)
            status = kStatusStopped;  // the file went away (a cleaned temporary folder)
        AddDownload(MakeDistribution(signedEntry, r.manifestUrl, r.manifestDigest, r.installedVersionName), status,
                    r.path);
    }
    // Runs after every record has been loaded, so only the manifests that surviving downloads name
    // are kept.
    RemoveUnusedManifests();
    win::ScopedLock hold(lock_);
    // Saving rewrites the database without the dropped records.
    SaveDatabase();
}

std::string Engine::SignedManifestPath(const Sha256Digest& digest) const {
    std::string folder = server_.GetDatabase()->GetDBPath().c_str();
    // The folder is everything up to and including the last backslash. With no backslash,
    // find_last_of returns npos, npos+1 is 0 and the folder is empty, so the name is relative.
    folder = folder.substr(0, folder.find_last_of('\\') + 1);
    return folder + "manifest-" + ToHex(digest.data(), digest.size()) + ".txt";
}

// Returns an empty string when the record holds. Otherwise it returns the reason to log.
// signedEntry receives the manifest's own entry, not the one from the database.
std::string Engine::CheckRecord(const DownloadRecord& r, std::map<std::string, std::unique_ptr<Manifest>>& manifests,
                                Distribution& signedEntry) {
    if (!r.haveManifest) return "it does not name the signed manifest it came from";
    const std::string hex = ToHex(r.manifestDigest.data(), r.manifestDigest.size());
    auto found = manifests.find(hex);
    if (found == manifests.end()) {
        std::unique_ptr<Manifest> manifest;
        std::string text;
        std::string_view body;
        std::vector<std::uint8_t> signature;
        ManifestProblem problem;
        Sha256Digest digest{};
        Sha256 hash;
        const std::vector<std::uint8_t> key = TrustedKeyBlob();
        if (ReadWholeFile(SignedManifestPath(r.manifestDigest), kMaxManifestSize, text) == FileRead::Ok &&
            SplitSignedManifest(text, body, signature, problem) && !key.empty() &&
            VerifyRsaSha256(key, body, signature) && hash.ok() && hash.Update(body.data(), body.size()) &&
            hash.Finish(digest) && digest == r.manifestDigest) {
            manifest = std::make_unique<Manifest>();
            if (!ParseManifestBody(body, *manifest, problem) || manifest->feed != kFeed) manifest.reset();
        }
        found = manifests.emplace(hex, std::move(manifest)).first;
    }
    if (!found->second) return "its signed manifest is missing or does not verify";
    const std::string why = CheckPendingRecord(r.distribution, r.path, *found->second, downloadFolder);
    if (!why.empty()) return why;
    // If names repeat, the last matching entry wins.
    for (const Distribution& d : found->second->distributions)
        if (d.name == r.distribution.name) signedEntry = d;
    return std::string();
}

void Engine::RemoveUnusedManifests() {
    std::set<std::string> used;
    // The paths are built by SignedManifestPath, just like the names found below, so the exact
    // string comparison matches them.
    for (const auto& download : downloads_) used.insert(SignedManifestPath(download->distribution->data_->manifestDigest));
    // Only the folder part of this path is used.
    const std::string pattern = SignedManifestPath(Sha256Digest{});
    const std::string folder = pattern.substr(0, pattern.find_last_of('\\') + 1);
    WIN32_FIND_DATAA found;
    win::FindHandle find(::FindFirstFileA((folder + "manifest-*.txt").c_str(), &found));
    if (!find) return;
    do {
        const std::string path = folder + found.cFileName;
        // Directories are skipped, and only files that no loaded download names are deleted.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !used.count(path)) ::DeleteFileA(path.c_str());
    } while (::FindNextFileA(find.get(), &found));
}

// Returns true while the product still qualifies for the distribution. When the product is not
// found, it returns true only if orUninstalled is false. Otherwise it deletes the file and drops
// the download.
bool Engine::KeepIfStillOffered(PWLDownload& download, bool orUninstalled) {
    const Distribution& d = download.distribution->data_->distribution;
    const auto installed = server_.GetInventoryManager()->ReadInstalledVersion(download.distribution->installedVersionName);
    Version version;
    if (installed) {
        const auto product = installed->properties.find("product");
        const auto text = installed->properties.find("version");
        if (product != installed->properties.end() && text != installed->properties.end() &&
            ParseVersion(text->second.c_str(), version) && IsOffered(d, product->second.c_str(), version))
            return true;
    } else if (!orUninstalled) {
        return true;
    }
    Log(kLogAlways, "download %s dropped: it is no longer offered for %s %s", d.name.c_str(),
        download.distribution->installedVersionName.c_str(),
        installed ? version.ToString().c_str() : "(not installed)");
    ::DeleteFileA(download.localFile.c_str());
    win::ScopedLock hold(lock_);
    // The object stays in downloads_, so its pointer still holds for callers. dropped_ keeps it
    // out of every save, and the map no longer finds it.
    download.dropped_ = true;
    download.status = kStatusNone;
    downloadMap.erase(download.distribution->name);
    SaveDatabase();
    return false;
}

// Each call shown here is made with lock_ held. Every record is written as having its manifest,
// because each download was made from one.
bool Engine::SaveDatabase() {
    DatabaseContent content;
    content.lastSerial = mark_.serial;
    content.haveManifestDigest = mark_.haveDigest;
    content.manifestDigest = mark_.digest;
    for (const auto& download : downloads_) {
        if (download->dropped_) continue;
        const PWLDistributionData& data = *download->distribution->data_;
        DownloadRecord r;
        r.distribution = data.distribution;
        r.haveManifest = true;
        r.manifestDigest = data.manifestDigest;
        r.manifestUrl = data.manifestUrl;
        r.installedVersionName = download->distribution->installedVersionName.c_str();
        r.status = download->status;
        r.path = download->localFile.c_str();
        content.downloads.push_back(std::move(r));
    }
    std::string text;
    if (!SerializeDatabase(content, text) ||
        !WriteFileReplacing(server_.GetDatabase()->GetDBPath().c_str(), text)) {
        Log(kLogAlways, "database %s could not be written", server_.GetDatabase()->GetDBPath().c_str());
        return false;
    }
    return true;
}

void Engine::KeepAcceptedMark() {
    SaveDatabase();
    // The database is saved first. The per-user registry value is kept next, and a failure there
    // is always logged.
    if (!WriteAcceptedMark(HKEY_CURRENT_USER, kFeed, mark_))
        Log(kLogAlways, "the accepted serial %llu could not be kept in HKEY_CURRENT_USER\\%s",
            static_cast<unsigned long long>(mark_.serial), AcceptedMarkKey(kFeed).c_str());
    // Per machine only where this user may write it.
    if (!WriteAcceptedMark(HKEY_LOCAL_MACHINE, kFeed, mark_))
        Log(2, "the accepted serial was not kept per machine (no write access)");
}

}  // namespace pwl
