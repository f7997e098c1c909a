// Whether the running system is one the setup description allows: its
// "Platforms" list of platform names and least versions with service packs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// What the system says of itself.
struct SystemVersion {
    std::uint32_t platformId = 0;  // 1: Windows 9x, 2: Windows NT
    std::uint32_t major = 0, minor = 0;
    // From the extended version record; without it the service pack is read
    // from servicePackText, from its first digit: "Service Pack 3" gives 3.0,
    // "1.2" gives 1.2, a text without digits 0.0.
    bool extended = false;
    std::uint32_t servicePackMajor = 0, servicePackMinor = 0;
    std::string servicePackText;
};

// "9X" for Windows 9x, "NT" for Windows NT, empty for any other platform.
std::string PlatformName(std::uint32_t platformId);

// An empty list allows every platform; otherwise the first entry named for
// the system's platform (any case) decides: the system's major, minor and
// service-pack numbers compared part by part with the entry's
// "major.minor[:spMajor.spMinor]". A list that does not split, or without an
// entry for the platform, refuses. A number that is not an integer is
// internal error 8 (0x8004006B).
bool PlatformAllowed(const SystemVersion& system, std::string_view platforms);

// AllowNTServer "FALSE", "NO" or "0" (any case) keeps setup off NT servers.
bool ForbidsNtServer(std::string_view allowNtServer);
// A ProductOptions "ProductType" of a server.
bool IsServerProductType(std::string_view productType);
