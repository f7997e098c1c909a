// Regions of Rgnurls.ini: the list the region dialog offers, the region it
// proposes from the computer's time zone, and the address of a region's page.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kmtray {

struct Region {
    std::string name;
    std::string address;
    // Local offsets east of UTC, in whole hours, that the region covers.
    // A region whose [TZ] entry is missing or has no comma has none: it is
    // never proposed from the time zone, but can still be chosen.
    bool hasHours = false;
    std::uint16_t lowestHour = 0;
    std::uint16_t highestHour = 0;
};

// The size of the buffer the [Regions] section is read into, and the length
// the read reports when the section did not fit.
constexpr std::size_t kRegionSectionBuffer = 32767;
constexpr std::size_t kRegionSectionTooLong = kRegionSectionBuffer - 2;

// The [Regions] section as the INI read gives it ("name=address" entries,
// each ending in a zero, length characters in all). Empty when the section
// did not fit; a line without "=" ends the list.
std::vector<Region> ParseRegionSection(const char* section, std::size_t length);

// A [TZ] entry "lowest,highest" (C atoi of each side) into the region.
void ApplyHourRange(Region& region, const std::string& entry);

// The local offset in whole hours (rounded up, 0 to 24) of a time-zone bias
// in minutes (UTC = local + bias).
int LocalHours(long biasMinutes);

// The region to propose for the bias: the first whose range holds the local
// hours, else the first region; -1 for an empty list.
int ProposeRegion(const std::vector<Region>& regions, long biasMinutes);

// The region's page: its address without surrounding blanks, with the query
// "?language=..&oem=..", then "&product=.." and "&type=.." when given. Nothing is escaped.
std::string RegionPageAddress(const std::string& address, const std::string& language, const std::string& oem,
                              const std::string& product, const std::string& type);

}  // namespace kmtray
