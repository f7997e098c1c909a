/*
 * Tests the rule that decides from a Windows version whether a platform list allows setup to run,
 * and the rules about NT servers. Each entry of the list is a name, a version and an optional
 * service pack, separated by colons. The helpers build an NT version with an extended record, or a
 * plain one whose service pack is known only as text. A table then gives the expected verdict for
 * each pair. Numbers that are not integers must raise internal error 8.
 */
#include "setup/core/platform_rule.h"

#include <gtest/gtest.h>

#include "test_files.h"

namespace {

// Sets platform 2 (VER_PLATFORM_WIN32_NT) and the extended flag, so the service pack is compared
// as the numbers sp.spMinor.
SystemVersion Nt(std::uint32_t major, std::uint32_t minor, std::uint32_t sp, std::uint32_t spMinor = 0) {
    SystemVersion v;
    v.platformId = 2;
    v.major = major;
    v.minor = minor;
    v.extended = true;
    v.servicePackMajor = sp;
    v.servicePackMinor = spMinor;
    return v;
}

// Without the extended flag the service pack comes from the text. servicePackMajor is set to 9
// only to show that it is ignored: "Service Pack 3" against a required 4 is still refused.
SystemVersion Plain(std::uint32_t platform, std::uint32_t major, std::uint32_t minor, const char* text) {
    SystemVersion v;
    v.platformId = platform;
    v.major = major;
    v.minor = minor;
    v.servicePackMajor = 9;  // not read without the extended record
    v.servicePackText = text;
    return v;
}

TEST(PlatformAllowed, VersionsServicePacksAndPlatformNames) {
    const struct {
        SystemVersion system;
        const char* platforms;
        bool allowed;
    } cases[] = {
        {Nt(4, 0, 6), "NT:4.0:6.0", true},
        {Nt(5, 0, 0), "NT:4.0:6.0", true},  // a later minor version needs no service pack
        {Nt(4, 0, 5), "NT:4.0:6.0", false},
        {Nt(4, 0, 6, 1), "NT:4.0:6.2", false},
        {Nt(5, 1, 3), "nt:5.1:2", true},
        {Nt(5, 1, 3), "", true},
        {Nt(5, 1, 3), "9X:4.10", false},  // no entry for NT
        {Nt(5, 1, 3), "9X:4.10,NT:5.2", false},
        {Nt(5, 1, 3), "NT:5.2,NT:4.0", false},  // the first NT entry decides
        {Nt(5, 1, 3), "NT,:5.0,NT:5", true},     // entries without a name are skipped
        {Nt(5, 1, 3), "\"NT:5.0\"", true},
        {Nt(5, 1, 3), "NT\":5.0", false},       // does not split
        {Plain(1, 4, 10, " A "), "9X:4.10", true},
        {Plain(1, 4, 0, ""), "9X:4.10", false},
        {Plain(1, 4, 10, " A "), "NT:4.0", false},
        {Plain(1, 4, 10, " A "), "", true},
        {Plain(2, 4, 0, "Service Pack 3"), "NT:4.0:4", false},
        {Plain(2, 4, 0, "Service Pack 4"), "NT:4.0:4", true},
        {Plain(2, 4, 0, "Service Pack 4.1"), "NT:4.0:4.2", false},
        {Plain(2, 4, 0, "SP 4.2"), "NT:4.0:4.2", true},
        {Plain(0, 3, 10, ""), "", false},  // Win32s
    };
    // Each failure message names the platform list and the system's platform and version, so a
    // failing row can be found in the table.
    for (const auto& c : cases)
        EXPECT_EQ(c.allowed, PlatformAllowed(c.system, c.platforms))
            << c.platforms << " on " << c.system.platformId << ":" << c.system.major << "." << c.system.minor;
}

// All three rows hold a part that is not an integer: "5.x" in a version, "a" as a service pack,
// and "6a" in the service-pack text. Each must raise location 8 with HRESULT 0x8004006B.
TEST(PlatformAllowed, ANumberThatIsNoIntegerIsInternalError8) {
    ReportRecorder reports;
    for (const auto& c : {std::make_pair(Nt(5, 1, 0), "NT:5.x"), std::make_pair(Nt(5, 1, 0), "NT:5.1:a"),
                          std::make_pair(Plain(2, 4, 0, "Service Pack 6a"), "NT:4.0:6")}) {
        const InternalError e = CatchInternalError([&] { PlatformAllowed(c.first, c.second); });
        EXPECT_EQ(8, e.location) << c.second;
        EXPECT_EQ(0x8004006Bu, e.hr) << c.second;
    }
}

TEST(PlatformAllowed, ServerRules) {
    // Only these exact strings forbid NT servers. "00" and " no" allow them, so the value is
    // compared as text and not read as a number or trimmed.
    for (const char* forbid : {"FALSE", "no", "No", "0"}) EXPECT_TRUE(ForbidsNtServer(forbid)) << forbid;
    for (const char* allow : {"", "TRUE", "1", "00", " no"}) EXPECT_FALSE(ForbidsNtServer(allow)) << allow;
    // The product-type names are matched with their case: "servernt" is not a server.
    EXPECT_TRUE(IsServerProductType("ServerNT"));
    EXPECT_TRUE(IsServerProductType("LanmanNT"));
    EXPECT_FALSE(IsServerProductType("WinNT"));
    EXPECT_FALSE(IsServerProductType("servernt"));
}

}  // namespace
