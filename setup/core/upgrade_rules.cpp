/*
 * Reads a build OEM code from a HISTORY.BLD through CIniFile. Decides whether an installed product
 * qualifies for the upgrade by walking the condition entries with the version-range and OEM-list
 * matchers of value_syntax.
 */
#include "setup/core/upgrade_rules.h"

#include "setup/core/ini_file.h"
#include "setup/core/setup_entries.h"
#include "setup/core/value_syntax.h"

bool ReadHistoryOemCode(const std::string& path, std::string& code) {
    code.clear();
    CIniFile file;
    try {
        file.SetFileName(path);
    } catch (const COvIniFileException&) {
        return false;
    }
    IniSection* leading = nullptr;
    std::string line;
    // Section 0 holds the lines before the first header, and GetLineValue(3, ...) takes the third
    // of them.
    if (!file.GetSectionAt(0, &leading) || !leading->GetLineValue(3, line)) return false;
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.size() != 3) return false;
    code = std::string(trimmed);
    return true;
}

bool MatchUpgradeCondition(const std::vector<std::string>& conditions, std::string_view key,
                           std::string_view version, std::string_view code, std::string_view newVersion) {
    for (const auto& text : conditions) {
        const UpgradeCondition entry = ParseUpgradeCondition(text);
        if (!EqualsIgnoringCase(entry.uninstallKey, key) || EqualsIgnoringCase(version, newVersion)) continue;
        FourPartVersion parsed;
        parsed.Parse(version);
        if (VersionInRanges(parsed, entry.versionRanges) &&
            (entry.oemList.empty() || MatchOemList(code, entry.oemList)))
            return true;
    }
    return false;
}
