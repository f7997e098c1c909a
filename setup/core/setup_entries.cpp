/*
 * Splits list entries into structs with ExtractToken, which takes one comma-separated field off
 * the front of the view on each call. What a bad field costs differs: a shutdown entry keeps what
 * it read, upgrade and launch entries raise internal errors, and a nested install entry takes the
 * text as written.
 */
#include "setup/core/setup_entries.h"

#include "setup/core/ini_file.h"
#include "setup/core/internal_error.h"
#include "setup/core/value_syntax.h"

namespace {

// Splits up to count fields into out; false when one does not split.
bool SplitFields(std::string_view entry, std::string* out[], int count) {
    for (int i = 0; i < count; ++i)
        if (!ExtractToken(entry, *out[i], ',', true)) return false;
    return true;
}

}  // namespace

bool ParseShutdownEntry(std::string_view entry, ShutdownEntry& out) {
    out = ShutdownEntry();
    // Resetting out first is what leaves every number after the first bad one at 0.
    if (!ExtractToken(entry, out.windowClass, ',', true) || out.windowClass.empty()) return false;
    std::int32_t* numbers[] = {&out.timeout, &out.message, &out.commandId, &out.lParam};
    std::string field;
    for (std::int32_t* number : numbers) {
        // Testing entry.empty() first stops at a missing field. Break rather than return false
        // keeps the numbers already read: "Cls,5000" gives timeout 5000, with message, commandId
        // and lParam left at 0.
        if (entry.empty() || !ExtractToken(entry, field, ',', true) || field.empty() ||
            !ParseInteger(field, *number))
            break;
    }
    return true;
}

UpgradeCondition ParseUpgradeCondition(std::string_view entry) {
    UpgradeCondition condition;
    std::string* fields[] = {&condition.uninstallKey, &condition.versionRanges, &condition.action,
                             &condition.oemList, &condition.oemRegistryKey};
    if (!SplitFields(entry, fields, 5)) RaiseInternalError(kLocUpgrade, kHrMalformed);
    return condition;
}

bool UpgradeCondition::RemovesOldProduct() const {
    if (EqualsIgnoringCase(action, "REMOVE")) return true;
    if (!action.empty() && !EqualsIgnoringCase(action, "LEAVE")) RaiseInternalError(kLocUpgrade, kHrUnexpected);
    return false;
}

LaunchEntry ParseLaunchEntry(std::string_view entry) {
    LaunchEntry launch;
    std::string* fields[] = {&launch.componentCode, &launch.arguments};
    if (!SplitFields(entry, fields, 2)) RaiseInternalError(kLocLaunch, kHrInvalidArgument);
    return launch;
}

NestedInstallEntry ParseNestedInstallEntry(std::string_view entry) {
    NestedInstallEntry out;
    std::string options;
    std::string* fields[] = {&out.productCode, &out.arguments, &options};
    for (std::string* field : fields) {
        const std::string_view before = entry;
        if (ExtractToken(entry, *field, ',', true)) continue;
        // Taken as written up to the next comma, quotes and all.
        const auto comma = before.find(',');
        *field = std::string(TrimBlanks(before.substr(0, comma)));
        entry = comma == std::string_view::npos ? std::string_view() : before.substr(comma + 1);
    }
    std::string_view rest = options;
    std::string word;
    // The scan stops at the first option word that does not split. Unknown words are ignored, and
    // "oneReboot|NoUpdate" sets both flags.
    while (!rest.empty() && ExtractToken(rest, word, '|', true)) {
        if (EqualsIgnoringCase(word, "ONEREBOOT")) out.oneReboot = true;
        if (EqualsIgnoringCase(word, "NOUPDATE")) out.noUpdate = true;
    }
    return out;
}
