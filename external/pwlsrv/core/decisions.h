// The engine's decisions: what is offered, what a status means after a
// restart or an installer's exit, where things are fetched from and how an
// installer is started. Plain C++.
#pragma once
#include <string>
#include <string_view>

#include "external/pwlsrv/core/manifest.h"
#include "external/pwlsrv/core/records.h"
#include "external/pwlsrv/core/version.h"

namespace pwl {

// Download statuses: bits that combine (24 = downloaded and installing).
enum DownloadStatus : unsigned long {
    kStatusNone = 0,          // created, nothing downloaded yet
    kStatusDownloading = 1,
    kStatusFailed = 2,        // download failed or did not verify
    kStatusStopped = 4,
    kStatusDownloaded = 8,
    kStatusInstalling = 24,
    kStatusInstallFailed = 40,
    kStatusDeclined = 72,
    kStatusInstalled = 136,
    kStatusInstalledRestart = 392,
};

// A distribution is offered to an installed version of its product (key
// compared without regard to case) whose version lies in its ranges, and only
// when it is newer: a manifest never downgrades.
bool IsOffered(const Distribution& d, std::string_view productKey, const Version& installed);

// The last manifest accepted, as one of the places that keep it knows it.
struct AcceptedMark {
    std::uint64_t serial = 0;
    bool haveDigest = false;  // the SHA-256 of its signed bytes
    Sha256Digest digest{};
};
// The higher serial wins; of two with the same serial, the one that knows
// its manifest's digest.
AcceptedMark HigherMark(const AcceptedMark& a, const AcceptedMark& b);

// How far a manifest's expiry may lie in the past: clocks are wrong by hours.
constexpr std::int64_t kExpiryTolerance = 24 * 60 * 60;

enum class ManifestVerdict {
    Accepted,
    OtherFeed,  // published for another feed
    Older,      // a serial below the last accepted
    Reissued,   // the last accepted serial with other signed bytes
    Expired,    // its expiry more than a day before now
};
// A verified, parsed manifest against what was accepted before, the feed
// this engine follows and the time now (UTC seconds since 1970).
ManifestVerdict JudgeManifest(const Manifest& manifest, const Sha256Digest& digest, const AcceptedMark& mark,
                              std::string_view feed, std::int64_t now);

// A pending download as the database keeps it trusts only its signed
// manifest: its fields must be that manifest's entry of the same name, and
// its file the entry's installer file in the engine's download folder
// (with its trailing backslash). Empty when it holds; otherwise why not.
std::string CheckPendingRecord(const Distribution& recorded, const std::string& path, const Manifest& signedManifest,
                               std::string_view downloadFolder);

// An installer's exit code: 0 installed, 3010 and 1641 installed with a
// restart to come, anything else failed.
unsigned long StatusAfterInstall(unsigned long exitCode);

// A status read back from the database. A run that ended while downloading
// left a stopped download; one that ended while an installer ran, a failed
// install (whether it finished is unknown, so it is not started again
// unasked). Values that are no status read as none.
unsigned long StatusOnLoad(unsigned long stored);

// The manifest's address: the update server's folder address + "manifest.txt".
std::string ManifestUrl(std::string_view serverUrl);
// A distribution's address: absolute as given, "/path" on the manifest's
// server, anything else relative to the manifest's folder.
std::string ResolveUrl(std::string_view manifestUrl, std::string_view reference);

struct InstallerCommand {
    std::string program;
    std::string parameters;
};
// .msi through the system folder's msiexec, named by its full path in quotes
// (never one found on the search path), with a verbose log; .exe started
// itself. The manifest's arguments come last.
InstallerCommand MakeInstallerCommand(std::string_view filePath, std::string_view arguments,
                                      std::string_view logPath, std::string_view systemFolder);

}  // namespace pwl
