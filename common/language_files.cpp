/*
 * Builds the ordered lists of file names to try for one language: the localized name first and the
 * English fallback last, refusing codes that could reach outside the folder.
 */
#include "common/language_files.h"

namespace km {

bool IsLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 9) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

std::vector<std::string> ResourceModuleNames(const std::string& code) {
    std::vector<std::string> names;
    // ENU is skipped so the English module is not listed twice.
    if (IsLanguageCode(code) && code != "ENU") names.push_back("trayr" + code + ".dll");
    names.push_back("trayrENU.dll");
    return names;
}

std::vector<std::string> HelpPageNames(const std::string& base, const std::string& code) {
    std::vector<std::string> names;
    if (IsLanguageCode(code)) names.push_back(base + code + ".htm");
    names.push_back(base + ".htm");
    return names;
}

}  // namespace km
