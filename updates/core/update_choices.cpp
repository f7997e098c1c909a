/*
 * Decides the plain parts of an update run without touching the system: a product key's icon group
 * and icon, the data and download folders, the message for a check result, the browser command
 * line and the clipped description. The folder choices take file-system callbacks, so each
 * fallback can be traced without a disk.
 */
#include "updates/core/update_choices.h"

#include "external/trayr/trayr_ids.h"

namespace updates {

namespace {

// Folds only ASCII A to Z, so "EASYSAVE" matches "easysave"; all other bytes must be equal.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string WithBackslash(std::string path) {
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

}  // namespace

bool IsOwnProduct(std::string_view productKey) { return SameIgnoringCase(productKey, "keepmark"); }

int IconGroupForProduct(std::string_view productKey) {
    struct Entry {
        const char* key;
        int group;
    };
    static const Entry kTable[] = {
        {"keepmark", 0},   {"bwhomepc", 1},   {"easysave", 1},      {"divuvizuruze", 2}, {"burnsmith", 2},
        {"dededozidez", 2}, {"discoradvd", 2}, {"derorudeva", 2},    {"reroverideraz", 2}, {"vedoririvuz", 2},
        {"letterpath", 3},
    };
    // The first match wins; a key in no entry, the empty key included, falls to group 4.
    for (const Entry& e : kTable)
        if (SameIgnoringCase(productKey, e.key)) return e.group;
    return 4;
}

int IconResourceForGroup(int group) {
    static const int kIcons[] = {155, 208, 206, 207, 213};
    // Any group outside 0 to 4 gets group 4's icon, 213.
    return group >= 0 && group <= 4 ? kIcons[group] : kIcons[4];
}

std::string ChooseDataFolder(const std::string& appData, const std::string& kmtrayFolder,
                             const std::function<bool(const std::string&)>& makeFolder) {
    if (appData.empty()) return kmtrayFolder;
    std::string base = appData;
    // One trailing backslash is dropped so that the levels join with a single separator.
    if (base.back() == '\\') base.pop_back();
    const std::string orvane = base + "\\Orvane";
    const std::string patchwell = orvane + "\\Patchwell";
    // Evaluation stops at the first failure: when Orvane cannot be made, Patchwell is never tried.
    if (!makeFolder(orvane) || !makeFolder(patchwell)) return kmtrayFolder;
    return patchwell;
}

const char kDownloadSubfolder[] = "Keepmark Updates";

std::string ChooseDownloadFolder(const std::string& temporary, const std::string& dataFolder,
                                 const std::string& kmtrayFolder,
                                 const std::function<bool(const std::string&)>& isDirectory,
                                 const std::function<bool(const std::string&)>& makeFolder) {
    if (!temporary.empty()) {
        std::string tested = temporary;
        // A root such as "C:\" (3 characters) keeps its separator for the directory test, while
        // "C:\Temp\" is tested as "C:\Temp".
        if (tested.size() > 3 && (tested.back() == '\\' || tested.back() == '/')) tested.pop_back();
        const std::string own = WithBackslash(temporary) + kDownloadSubfolder;
        // The subfolder is only made when the temporary folder exists; if either step fails, the
        // data folder is used.
        if (isDirectory(tested) && makeFolder(own)) return WithBackslash(own);
    }
    if (!dataFolder.empty()) return WithBackslash(dataFolder);
    return WithBackslash(kmtrayFolder);
}

unsigned CheckFailureMessage(unsigned long result) {
    switch (result) {
        case 0: return 0;
        case 6:
        case 7: return IDS_ERR_SERVER;
        // Refused update information must never read as "up to date".
        case 8: return IDS_ERR_UPDATE_UNVERIFIED;
        case 9: return IDS_ERR_UPDATE_OLDER;
        case 13: return IDS_ERR_UPDATES_NOT_CONFIGURED;
        case 14: return IDS_ERR_UPDATE_EXPIRED;
        case 15: return IDS_ERR_UPDATE_UNVERIFIED;  // not ours to use: a feed of another product or channel
        // Any other result, such as 1, 5 or 10, reads as no updates.
        default: return IDS_NO_UPDATES;
    }
}

std::string BrowserCommandLine(const std::string& registered, const std::string& address) {
    const std::size_t placeholder = registered.find("%1");
    // Quoted: a local page under "C:\Program Files" must reach the browser
    // as one argument.
    if (placeholder == std::string::npos) return registered + " \"" + address + "\"";
    // Only the first "%1" is replaced, and without quotes, so a registered command that needs them
    // must carry its own, as "browser.exe "%1"" does.
    return registered.substr(0, placeholder) + address + registered.substr(placeholder + 2);
}

std::string ClipDescription(std::string text) {
    // The cut counts bytes of the string, not characters.
    if (text.size() > 2047) text.resize(2047);
    return text;
}

}  // namespace updates
