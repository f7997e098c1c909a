/*
 * Pure decisions the engine makes between its I/O steps: whether a distribution is offered, which
 * accepted-manifest mark wins and whether a new manifest may replace it, whether a stored pending
 * download still matches its signed manifest, how exit codes and reloaded statuses map to download
 * statuses, and how addresses and installer command lines are built. No function keeps state; each
 * result depends only on its arguments.
 */
#include "external/pwlsrv/core/decisions.h"

namespace pwl {

bool IsOffered(const Distribution& d, std::string_view productKey, const Version& installed) {
    return EqualsIgnoringCase(d.product, productKey) && InRanges(installed, d.installed) && installed < d.version;
}

AcceptedMark HigherMark(const AcceptedMark& a, const AcceptedMark& b) {
    // On equal serials a mark with a digest wins; two marks alike in both give a.
    if (a.serial != b.serial) return a.serial > b.serial ? a : b;
    return a.haveDigest || !b.haveDigest ? a : b;
}

ManifestVerdict JudgeManifest(const Manifest& manifest, const Sha256Digest& digest, const AcceptedMark& mark,
                              std::string_view feed, std::int64_t now) {
    // Checks run in this order, so a manifest for another feed reports OtherFeed even if its
    // serial is also older.
    if (manifest.feed != feed) return ManifestVerdict::OtherFeed;
    if (manifest.serial < mark.serial) return ManifestVerdict::Older;
    // A serial stands for one publication.
    if (manifest.serial == mark.serial && mark.haveDigest && digest != mark.digest) return ManifestVerdict::Reissued;
    // Example: with expires 1000, now 87400 still passes (87400 - 86400 is not above 1000); 87401
    // is Expired.
    if (now - kExpiryTolerance > manifest.expires) return ManifestVerdict::Expired;
    return ManifestVerdict::Accepted;
}

std::string CheckPendingRecord(const Distribution& recorded, const std::string& path, const Manifest& signedManifest,
                               std::string_view downloadFolder) {
    const Distribution* signedEntry = nullptr;
    for (const Distribution& d : signedManifest.distributions)
        if (d.name == recorded.name) signedEntry = &d;
    if (!signedEntry) return "its manifest has no such distribution";
    std::string a, b;
    WriteDistributionFields(recorded, a);
    WriteDistributionFields(*signedEntry, b);
    // Comparing the written lines tests every field WriteDistributionFields emits at once,
    // including the lowercase digest text and any derived file name.
    if (a != b) return "it does not match its signed manifest";
    // downloadFolder is joined directly to the file name, so it must carry its trailing separator.
    if (!IsInstallerFileName(signedEntry->file) || !EqualsIgnoringCase(path, std::string(downloadFolder) + signedEntry->file))
        return "its file is not the installer in the download folder";
    return std::string();
}

unsigned long StatusAfterInstall(unsigned long exitCode) {
    if (exitCode == 0) return kStatusInstalled;
    if (exitCode == 3010 || exitCode == 1641) return kStatusInstalledRestart;
    return kStatusInstallFailed;
}

unsigned long StatusOnLoad(unsigned long stored) {
    switch (stored) {
        // Transient states can't resume after a restart, so they map to resting ones.
        case kStatusDownloading: return kStatusStopped;
        case kStatusInstalling: return kStatusInstallFailed;
        case kStatusNone:
        case kStatusFailed:
        case kStatusStopped:
        case kStatusDownloaded:
        case kStatusInstallFailed:
        case kStatusDeclined:
        case kStatusInstalled:
        case kStatusInstalledRestart: return stored;
        default: return kStatusNone;
    }
}

std::string ManifestUrl(std::string_view serverUrl) {
    std::string url(serverUrl);
    if (url.empty() || url.back() != '/') url += '/';
    return url + "manifest.txt";
}

std::string ResolveUrl(std::string_view manifestUrl, std::string_view reference) {
    if (reference.compare(0, 7, "http://") == 0) return std::string(reference);
    const std::size_t hostStart = manifestUrl.compare(0, 7, "http://") == 0 ? 7 : 0;
    if (!reference.empty() && reference[0] == '/') {
        const std::size_t pathStart = manifestUrl.find('/', hostStart);
        return std::string(manifestUrl.substr(0, pathStart)) + std::string(reference);
    }
    std::string_view folder = manifestUrl.substr(0, manifestUrl.find_first_of("?#"));
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string_view::npos || slash < hostStart) return std::string(folder) + "/" + std::string(reference);
    return std::string(folder.substr(0, slash + 1)) + std::string(reference);
}

InstallerCommand MakeInstallerCommand(std::string_view filePath, std::string_view arguments,
                                      std::string_view logPath, std::string_view systemFolder) {
    InstallerCommand command;
    const bool msi = filePath.size() >= 4 && EqualsIgnoringCase(filePath.substr(filePath.size() - 4), ".msi");
    if (msi) {
        std::string folder(systemFolder);
        // Trimming one trailing backslash leaves exactly one separator before msiexec.exe whether
        // or not systemFolder ends with one.
        if (!folder.empty() && folder.back() == '\\') folder.pop_back();
        command.program = "\"" + folder + "\\msiexec.exe\"";
        command.parameters = "/i \"" + std::string(filePath) + "\" /l*v \"" + std::string(logPath) + "\"";
        if (!arguments.empty()) command.parameters += " " + std::string(arguments);
    } else {
        command.program = std::string(filePath);
        command.parameters = std::string(arguments);
    }
    return command;
}

}  // namespace pwl
