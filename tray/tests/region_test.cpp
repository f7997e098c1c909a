/*
 * Checks the region support against fixed inputs. A region section is a run of zero-terminated
 * "name=address" entries that is parsed into a list in order. Each region can then take an hour
 * range from "from,to" text. ProposeRegion picks the first region whose range holds the local hour
 * derived from a time-zone bias in minutes. RegionPageAddress trims an address and appends its
 * query.
 */
#include <gtest/gtest.h>

#include <string>

#include "tray/core/region.h"

namespace kmtray {
namespace {

// Passing the data and size, not a C string, keeps the embedded zeros that separate the entries.
std::vector<Region> Parse(const std::string& section) { return ParseRegionSection(section.data(), section.size()); }

TEST(RegionSection, EntriesInOrderUntilALineWithoutEquals) {
    const std::string s("Europe=http://eu.example/ \0Americas=http://am.example/a=b\0broken\0Asia=x\0", 70);
    const auto r = Parse(s);
    ASSERT_EQ(2u, r.size());
    EXPECT_EQ("Europe", r[0].name);
    // Trailing spaces in the address are kept.
    EXPECT_EQ("http://eu.example/ ", r[0].address);
    EXPECT_EQ("http://am.example/a=b", r[1].address);  // split at the first "="
    EXPECT_TRUE(Parse(std::string()).empty());
    // A section the buffer could not hold is not read at all.
    EXPECT_TRUE(Parse(std::string(kRegionSectionTooLong, 'a')).empty());
}

TEST(RegionSection, ProposesTheFirstRegionHoldingTheLocalHours) {
    // The 30 bytes are three entries of 11, 9 and 10 bytes, each with its zero.
    auto regions = Parse(std::string("Americas=a\0Europe=e\0Nowhere=n\0", 30));
    ApplyHourRange(regions[0], "17,21");
    ApplyHourRange(regions[1], "0,3");
    ApplyHourRange(regions[2], "no comma");
    // Text without a comma gives no hour range, so that region is never matched.
    EXPECT_FALSE(regions[2].hasHours);
    struct Case {
        long bias;
        int hours;
        int proposed;
    } cases[] = {
        {300, 19, 0},   // UTC-5
        {-60, 1, 1},    // UTC+1
        {0, 0, 1},      // UTC
        {-330, 6, 0},   // UTC+5:30 rounds up to 6; no range holds it: the first region
        {-1440, 24, 0},
    };
    for (const auto& c : cases) {
        // The hour is minus the bias over 60: 300 gives -5, which is shown as 19, while -1440
        // gives 24 and not 0.
        EXPECT_EQ(c.hours, LocalHours(c.bias)) << c.bias;
        EXPECT_EQ(c.proposed, ProposeRegion(regions, c.bias)) << c.bias;
    }
    // An empty list gives -1.
    EXPECT_EQ(-1, ProposeRegion({}, 0));
}

TEST(RegionSection, PageAddressCarriesTheQuery) {
    EXPECT_EQ("http://r.example/?language=en&oem=x&product=p",
              RegionPageAddress("  http://r.example/ ", "en", "x", "p", ""));
    // Language and OEM always appear, even when empty. Product and type appear only when they are
    // non-empty.
    EXPECT_EQ("u?language=&oem=&type=retail", RegionPageAddress("u", "", "", "", "retail"));
}

}  // namespace
}  // namespace kmtray
