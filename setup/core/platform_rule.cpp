/*
 * Decides whether setup may run on this system from a comma-separated list of entries of the form
 * name:major.minor, optionally followed by :spMajor.spMinor. The first entry that names the
 * system's platform decides, by comparing versions from the major version down to the service
 * pack's minor number. A malformed number raises an internal error at kLocPlatform instead of
 * returning a result.
 */
#include "setup/core/platform_rule.h"

#include "setup/core/internal_error.h"
#include "setup/core/value_syntax.h"

namespace {


// "major[.minor]" into two numbers; a missing minor is 0.
void ReadPair(std::string_view text, std::int64_t* out) {
    const std::size_t dot = text.find('.');
    std::int32_t number = 0;
    // RaiseInternalError throws for this nonzero location, so out is written only from numbers
    // that parsed.
    if (!ParseInteger(text.substr(0, dot), number)) RaiseInternalError(kLocPlatform, kHrMalformed);
    out[0] = number;
    number = 0;
    if (dot != std::string_view::npos && !ParseInteger(text.substr(dot + 1), number))
        RaiseInternalError(kLocPlatform, kHrMalformed);
    out[1] = number;
}

}  // namespace

std::string PlatformName(std::uint32_t platformId) {
    if (platformId == 1) return "9X";
    if (platformId == 2) return "NT";
    return std::string();
}

bool PlatformAllowed(const SystemVersion& system, std::string_view platforms) {
    const std::string name = PlatformName(system.platformId);
    // Only platform IDs 1 and 2 have names; any other ID is refused whatever the list says.
    if (name.empty()) return false;
    if (platforms.empty()) return true;
    std::string entry;
    while (!platforms.empty()) {
        if (!ExtractToken(platforms, entry, ',', true)) return false;
        const std::size_t colon = entry.find(':');
        // Entries without a colon, or with an empty name, are skipped.
        if (colon == std::string::npos || colon == 0) continue;
        if (!EqualsIgnoringCase(std::string_view(entry).substr(0, colon), name)) continue;
        const std::string_view rest = std::string_view(entry).substr(colon + 1);
        const std::size_t spColon = rest.find(':');
        std::int64_t required[4] = {};
        ReadPair(rest.substr(0, spColon), required);
        if (spColon != std::string_view::npos) ReadPair(rest.substr(spColon + 1), required + 2);
        std::int64_t actual[4] = {system.major, system.minor, system.servicePackMajor, system.servicePackMinor};
        // Without extended data, the service pack is read from its text starting at the first
        // digit; for example, "Service Pack 3" reads as 3.0, and a text with no digit gives 0.0.
        if (!system.extended) {
            actual[2] = actual[3] = 0;
            const std::size_t digit = system.servicePackText.find_first_of("0123456789");
            if (digit != std::string::npos) ReadPair(std::string_view(system.servicePackText).substr(digit), actual + 2);
        }
        // The parts are compared in order and the first one that differs decides; for example,
        // required 4.0:6.0 against actual 5.0:0.0 passes on the major version.
        for (int i = 0; i < 4; ++i) {
            if (actual[i] != required[i]) return actual[i] > required[i];
        }
        return true;
    }
    // A list that names only other platforms refuses.
    return false;
}

// FALSE or NO in any case, or exactly "0", forbids; anything else allows, the empty text included.
bool ForbidsNtServer(std::string_view allowNtServer) {
    return EqualsIgnoringCase(allowNtServer, "FALSE") || EqualsIgnoringCase(allowNtServer, "NO") ||
           allowNtServer == "0";
}

bool IsServerProductType(std::string_view productType) {
    return productType == "ServerNT" || productType == "LanmanNT";
}
