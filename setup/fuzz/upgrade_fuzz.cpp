// Upgrade conditions and platform lists from any text: the match ends
// cleanly, raises only its own internal errors, never lets the version being
// installed qualify, and only matches a condition that names the key.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup/core/internal_error.h"
#include "setup/core/platform_rule.h"
#include "setup/core/setup_entries.h"
#include "setup/core/upgrade_rules.h"
#include "setup/core/value_syntax.h"

namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Conditions, then after a "|" the key, version, code and new version, "|"-separated.
    const auto bar = text.find('|');
    const std::vector<std::string> conditions = Lines(text.substr(0, bar));
    std::vector<std::string> fields = {"", "", "", ""};
    if (bar != std::string_view::npos) {
        std::string_view rest = text.substr(bar + 1);
        for (auto& field : fields) {
            const auto end = rest.find('|');
            field = std::string(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    }
    try {
        if (MatchUpgradeCondition(conditions, fields[0], fields[1], fields[2], fields[3])) {
            if (EqualsIgnoringCase(fields[1], fields[3])) std::abort();
            bool named = false;
            for (const auto& c : conditions) {
                try {
                    named = named || EqualsIgnoringCase(ParseUpgradeCondition(c).uninstallKey, fields[0]);
                } catch (const InternalError&) {
                    break;  // the match stopped before this one
                }
            }
            if (!named) std::abort();
        }
    } catch (const InternalError& e) {
        if (e.location != 25) std::abort();
    }
    SystemVersion system;
    system.platformId = 2;
    system.major = 5;
    system.minor = 1;
    system.servicePackText = fields[2];
    for (bool extended : {true, false}) {
        system.extended = extended;
        try {
            PlatformAllowed(system, text.substr(0, bar));
        } catch (const InternalError& e) {
            if (e.location != 8) std::abort();
        }
    }
    return 0;
}
