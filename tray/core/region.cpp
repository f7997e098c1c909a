/*
 * Reads and uses the region list. ParseRegionSection splits the zero-separated "name=address"
 * entries, and ApplyHourRange adds the hours each region covers from its [TZ] entry. ProposeRegion
 * matches those ranges against LocalHours of the time-zone bias, and RegionPageAddress builds the
 * chosen region's page address with its query.
 */
#include "tray/core/region.h"

#include <cstdlib>
#include <cstring>

namespace kmtray {

std::vector<Region> ParseRegionSection(const char* section, std::size_t length) {
    std::vector<Region> regions;
    // A length of kRegionSectionTooLong or more means the read did not fit, so nothing is trusted
    // and the list is empty.
    if (!section || length == 0 || length >= kRegionSectionTooLong) return regions;
    std::size_t pos = 0;
    while (pos < length) {
        const char* line = section + pos;
        // Each entry is measured only up to the remaining length. An empty entry, the double zero
        // at the end, stops the list.
        const std::size_t n = strnlen(line, length - pos);
        if (n == 0) break;
        const char* eq = static_cast<const char*>(std::memchr(line, '=', n));
        if (!eq) break;
        Region r;
        // The split is at the first '=', so "A=b=c" gives the name "A" and the address "b=c".
        r.name.assign(line, static_cast<std::size_t>(eq - line));
        r.address.assign(eq + 1, n - static_cast<std::size_t>(eq - line) - 1);
        regions.push_back(std::move(r));
        // The extra 1 skips the entry's terminating zero.
        pos += n + 1;
    }
    return regions;
}

// "1,3" gives hours 1 to 3. Without a comma, hasHours is cleared and the old bounds are left
// untouched.
void ApplyHourRange(Region& region, const std::string& entry) {
    const std::size_t comma = entry.find(',');
    region.hasHours = comma != std::string::npos;
    if (!region.hasHours) return;
    region.lowestHour = static_cast<std::uint16_t>(std::atoi(entry.substr(0, comma).c_str()));
    region.highestHour = static_cast<std::uint16_t>(std::atoi(entry.c_str() + comma + 1));
}

// A bias of -60 gives 1, and a bias of 300 gives -300 + 1440 = 1140 minutes, which is 19 hours. A
// bias of -330 gives (330 + 59) / 60 = 6, rounded up.
int LocalHours(long biasMinutes) {
    long m = -biasMinutes;
    if (m < 0) m += 1440;
    return static_cast<int>((m + 59) / 60);
}

// The first matching region wins. With no match, the first region is proposed.
int ProposeRegion(const std::vector<Region>& regions, long biasMinutes) {
    if (regions.empty()) return -1;
    const int h = LocalHours(biasMinutes);
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Region& r = regions[i];
        if (r.hasHours && r.lowestHour <= h && h <= r.highestHour) return static_cast<int>(i);
    }
    return 0;
}

std::string RegionPageAddress(const std::string& address, const std::string& language, const std::string& oem,
                              const std::string& product, const std::string& type) {
    const char* blanks = " \t\r\n";
    const std::size_t first = address.find_first_not_of(blanks);
    // An address of only blanks becomes empty, and the query is still appended.
    std::string out = first == std::string::npos ? "" : address.substr(first, address.find_last_not_of(blanks) - first + 1);
    out += "?language=" + language + "&oem=" + oem;
    if (!product.empty()) out += "&product=" + product;
    if (!type.empty()) out += "&type=" + type;
    return out;
}

}  // namespace kmtray
