/*
 * Holds the table of policy values an administrator can fix and checks values against it. Each row
 * names its registry value, its type, its allowed range or list, its text prefix and the stored
 * setting it overrides. Rows are found by Id through direct indexing, or by store and setting name
 * through a case-insensitive scan. CheckNumber and CheckText return a Verdict that VerdictText
 * turns into log wording.
 */
#include "common/policy_table.h"

#include <cctype>
#include <cstring>

namespace policy {

const char kKeyPath[] = "SOFTWARE\\Policies\\Orvane\\Keepmark";

namespace {

// The launch modes an administrator may fix: those the configure dialog
// offers. A postponement needs a date of its own, which a policy has not.
const std::uint32_t kLaunchModes[] = {0, 1, 3};

// The ranges are the dialogs' own: a policy never sets what a user could not.
const Row kRows[] = {
    {Id::PercentFilesThreshold, "PercentFilesThreshold", Type::Number, 0, 100, nullptr, 0, Store::EngineThreshold,
     "PercentFilesThreshold", nullptr},
    {Id::FilesThreshold, "FilesThreshold", Type::Number, 0, 32767, nullptr, 0, Store::EngineThreshold,
     "FilesThreshold", nullptr},
    {Id::MBThreshold, "MBThreshold", Type::Number, 0, 32767, nullptr, 0, Store::EngineThreshold, "MBThreshold",
     nullptr},
    {Id::ScheduleZone, "ScheduleZone", Type::Number, 0, 11, nullptr, 0, Store::EngineSchedule, "ScheduleZone",
     nullptr},
    {Id::ScheduleHours, "ScheduleHours", Type::Number, 1, 48, nullptr, 0, Store::EngineSchedule, "ScheduleHours",
     nullptr},
    {Id::ScheduleDays, "ScheduleDays", Type::Number, 1, 100, nullptr, 0, Store::EngineSchedule, "ScheduleDays",
     nullptr},
    {Id::LaunchMode, "LaunchMode", Type::Number, 0, 3, kLaunchModes, sizeof kLaunchModes / sizeof kLaunchModes[0],
     Store::TraySettings, "LaunchMode", nullptr},
    {Id::RemindDays, "RemindDays", Type::Number, 1, 100, nullptr, 0, Store::ProductConfig, "OverrideRemindDays",
     nullptr},
    {Id::HideTrayIcon, "HideTrayIcon", Type::Number, 0, 1, nullptr, 0, Store::ProductConfig, "HideTrayIcon",
     nullptr},
    {Id::HideConfigureMenu, "HideConfigureMenu", Type::Number, 0, 1, nullptr, 0, Store::ProductConfig,
     "HideConfigureMenu", nullptr},
    {Id::CheckUpdates, "CheckUpdates", Type::Number, 0, 1, nullptr, 0, Store::BannerIni, "CheckUpdateDelay",
     nullptr},
    {Id::CheckUpdateInterval, "CheckUpdateInterval", Type::Number, 60, 44640, nullptr, 0, Store::BannerIni,
     "CheckUpdateInterval", nullptr},
    // The HTTP client speaks plain HTTP/1.0; banner.ini's strings hold 255 characters.
    {Id::UpdateUrl, "UpdateUrl", Type::Text, 8, 255, nullptr, 0, Store::BannerIni, "UpdateUrl", "http://"},
    {Id::UseProxy, "UseProxy", Type::Number, 0, 1, nullptr, 0, Store::TraySettings, "UseProxy", nullptr},
    {Id::ProxyAddr, "ProxyAddr", Type::Text, 1, 63, nullptr, 0, Store::TraySettings, "ProxyAddr", nullptr},
    {Id::ProxyPort, "ProxyPort", Type::Number, 1, 65535, nullptr, 0, Store::TraySettings, "ProxyPort", nullptr},
};

// Compares until either string ends and counts them equal only if both end together: "Abc" matches
// "aBC" but not "abcd".
bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

}  // namespace

const Row* Rows() { return kRows; }
std::size_t RowCount() { return sizeof kRows / sizeof kRows[0]; }

// Indexes by the Id's numeric value, so each row must sit at the index equal to its own Id; the
// table lists the rows in that order.
const Row& RowFor(Id id) { return kRows[static_cast<std::size_t>(id)]; }

// Only a row of the same store matches, and the first in table order wins. (TraySettings,
// "launchmode") finds the LaunchMode row, and a null setting finds none.
const Row* RowForSetting(Store store, const char* setting) {
    if (!setting) return nullptr;
    for (const Row& row : kRows)
        if (row.store == store && SameIgnoringCase(row.setting, setting)) return &row;
    return nullptr;
}

Verdict CheckNumber(const Row& row, std::uint32_t value) {
    if (row.type != Type::Number) return Verdict::WrongType;
    // The range is checked before the list: LaunchMode 2 lies within 0 to 3 but is not among 0, 1
    // and 3, so it is out of range.
    if (value < row.min || value > row.max) return Verdict::OutOfRange;
    if (row.allowed) {
        for (std::size_t i = 0; i < row.allowedCount; ++i)
            if (row.allowed[i] == value) return Verdict::Valid;
        return Verdict::OutOfRange;
    }
    return Verdict::Valid;
}

Verdict CheckText(const Row& row, const std::string& text) {
    if (row.type != Type::Text) return Verdict::WrongType;
    // Addresses and host names hold no blank and no control character.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == ' ') return Verdict::OutOfRange;
    // The bounds count characters: a ProxyAddr of 64 characters is out of range.
    if (text.size() < row.min || text.size() > row.max) return Verdict::OutOfRange;
    if (row.prefix) {
        const std::size_t n = std::strlen(row.prefix);
        if (text.size() <= n || !SameIgnoringCase(text.substr(0, n).c_str(), row.prefix)) return Verdict::OutOfRange;
    }
    return Verdict::Valid;
}

const char* VerdictText(Verdict verdict) {
    switch (verdict) {
        case Verdict::Valid:
            return "valid";
        case Verdict::WrongType:
            return "of the wrong type";
        case Verdict::OutOfRange:
            return "out of range";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

}  // namespace policy
