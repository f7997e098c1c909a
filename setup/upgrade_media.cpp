// The search for the disk of an old product: when no installed product
// qualifies for the upgrade, the user may show setup the old product's
// installation disk (its package or its PCONFIG.DCF).
#include <objbase.h>

#include <string>

#include "common/config_reader.h"
#include "setup/installer.h"
#include "setup/message_dialog.h"
#include "setup/core/internal_error.h"
#include "setup/core/messages.h"
#include "setup/setup_language.h"
#include "setup/core/upgrade_rules.h"
#include "setup/wide_calls.h"

namespace {


std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The root of a path: "C:\\" or "\\\\server\\share\\".
std::string RootOf(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2) + "\\";
    if (path.compare(0, 2, "\\\\") == 0) {
        std::size_t end = path.find('\\', 2);
        if (end != std::string::npos) end = path.find('\\', end + 1);
        return end == std::string::npos ? path + "\\" : path.substr(0, end + 1);
    }
    return std::string();
}

// Runs body for each name the pattern finds.
template <class Body>
bool AnyFound(const std::string& pattern, Body&& body) {
    WIN32_FIND_DATAA found{};
    HANDLE find = WideFindFirstFile(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool answer = false;
    do {
        answer = body(found);
    } while (!answer && WideFindNextFile(find, &found));
    ::FindClose(find);
    return answer;
}

// How far the search goes below the folder the user picked: an old disk
// keeps its package a few folders down at most, and a whole drive picked
// by mistake must not take for ever.
constexpr int kMediaSearchDepth = 8;
// The longest pattern searched in a folder: its path, "\\" and "PCONFIG.DCF".
constexpr std::size_t kMediaPatternTail = 12;

// A package on a disk that is no package at all is not worth an internal
// error box: it simply does not qualify.
class QuietInternalErrors : public InternalErrorReporter {
public:
    QuietInternalErrors() : previous_(SetInternalErrorReporter(this)) {}
    ~QuietInternalErrors() override { SetInternalErrorReporter(previous_); }
    void ReportInternalError(std::uint16_t, std::uint32_t, void*) override {}

private:
    InternalErrorReporter* previous_;
};

}  // namespace

bool CInstaller::PromptForUpgradeMedia() {
    const std::vector<std::string> names = {"_PRODUCT_NAME_," + package_.GetShortProductName(),
                                            "_PRODUCT_VERSION_," + package_.GetProductVersion()};
    const auto askForDisk = [&] {
        AskReplacing(kMsgNoUpgradableVersion, kMsgTitle, MB_OK | MB_ICONWARNING, names);
        return AskReplacing(kMsgInsertUpgradeDisk, kMsgTitle, MB_OKCANCEL | MB_ICONINFORMATION, names) == IDOK;
    };
    if (!askForDisk()) return false;
    std::string title = SetupMessage(kMsgInsertDiskNumber);
    ReplacePlaceholders({"_NUMBER_,1"}, title);
    for (;;) {
        LPITEMIDLIST picked = WideSHBrowseForFolder(window_, title.c_str());
        if (!picked) return false;
        char folder[MAX_PATH] = {};
        const BOOL named = WideSHGetPathFromIDList(picked, folder);
        ::CoTaskMemFree(picked);
        if (!named || !folder[0]) return false;
        if (IsUpgradeMedia(folder)) {
            char program[MAX_PATH] = {};
            WideGetModuleFileName(nullptr, program, MAX_PATH);
            const std::string root = RootOf(program);
            const UINT type = root.empty() ? DRIVE_UNKNOWN : ::GetDriveTypeA(root.c_str());
            if (type == DRIVE_REMOVABLE || type == DRIVE_CDROM) {
                std::string text = SetupMessage(kMsgInsertFirstDisk);
                ReplacePlaceholders(names, text);
                SetupMessageBox(window_, text, SetupMessage(kMsgTitle), MB_ICONINFORMATION | MB_SETFOREGROUND);
            }
            return true;
        }
        if (!askForDisk()) return false;
    }
}

bool CInstaller::IsUpgradeMedia(const std::string& folder) { return IsUpgradeMediaBelow(folder, 0); }

bool CInstaller::IsUpgradeMediaBelow(const std::string& folder, int depth) {
    std::string base = folder;
    if (base.empty() || base.back() != '\\') base += '\\';
    if (AnyFound(base + "*.MSI", [&](const WIN32_FIND_DATAA& f) {
            return !(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && CheckPackageOnMedia(base + f.cFileName);
        }))
        return true;
    if (AnyFound(base + "PCONFIG.DCF", [&](const WIN32_FIND_DATAA& f) {
            return !(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && CheckConfigOnMedia(base + f.cFileName);
        }))
        return true;
    if (depth >= kMediaSearchDepth) return false;
    // Not into junctions and links, which may lead back up the tree, nor into
    // folders whose patterns would not fit a path: a cut pattern names a
    // folder above, and the search would go round in it.
    return AnyFound(base + "*", [&](const WIN32_FIND_DATAA& f) {
        const std::string sub = base + f.cFileName;
        return (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
               !(f.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && f.cFileName[0] != '.' &&
               sub.size() + kMediaPatternTail < MAX_PATH && IsUpgradeMediaBelow(sub, depth + 1);
    });
}

bool CInstaller::CheckPackageOnMedia(const std::string& package) {
    std::string productCode, productVersion;
    try {
        QuietInternalErrors quiet;
        CMsiPackage old;
        if (!old.Load(package.c_str())) return false;
        productCode = old.GetProductCode();
        productVersion = old.GetProductVersion();
    } catch (const InternalError&) {
        return false;
    }
    std::string code;
    ReadHistoryOemCode(FolderOf(package) + "HISTORY.BLD", code);
    return MatchUpgradeCondition(productCode, productVersion, code);
}

bool CInstaller::CheckConfigOnMedia(const std::string& config) {
    ConfigReader reader;
    if (!reader.load(config.c_str())) return false;
    char mainExe[260] = {}, version[260] = {};
    reader.get("All", "Main EXE", "", mainExe, sizeof mainExe);
    reader.get("All", "Version", "", version, sizeof version);
    if (!mainExe[0] || !version[0]) return false;
    std::string code;
    ReadHistoryOemCode(FolderOf(config) + "HISTORY.BLD", code);
    return MatchUpgradeCondition(mainExe, version, code);
}

bool CInstaller::MatchUpgradeCondition(const std::string& key, const std::string& version, const std::string& code) {
    return ::MatchUpgradeCondition(Command(25).GetSetupData().GetUpgradeConditions(), key, version, code,
                                   package_.GetProductVersion());
}
