// The engine's decisions: what is offered, what a status means after a
// restart or an installer's exit, where things are fetched from and how an
// installer is started. Plain C++.
#pragma once
#include <string>
#include <string_view>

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
