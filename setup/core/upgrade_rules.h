// Whether an old product found on upgrade media qualifies for the upgrade
// this setup offers, and the build OEM code of such a product.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The build OEM code kept in the HISTORY.BLD at path: the third line of the
// lines before any section header, trimmed, when it is exactly three
// characters long. False (code empty) when the file is missing or unreadable,
// the line is missing or has another length.
bool ReadHistoryOemCode(const std::string& path, std::string& code);

// True when one of the upgrade-condition entries names key (case ignored),
// version is not the version being installed (case ignored), version falls
// in the entry's ranges and code in its OEM list. A version that does not
// parse counts as 0.0.0.0. An entry that does not split is internal error 25
// (0x8004006B).
bool MatchUpgradeCondition(const std::vector<std::string>& conditions, std::string_view key,
                           std::string_view version, std::string_view code, std::string_view newVersion);
