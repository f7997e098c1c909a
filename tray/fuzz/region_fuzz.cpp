/*
 * Fuzzer entry point that feeds arbitrary bytes to the region-section parser, then runs every
 * parsed region through the hour-range, proposal and page-address calls.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "tray/core/region.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto regions = kmtray::ParseRegionSection(reinterpret_cast<const char*>(data), size);
    for (auto& r : regions) kmtray::ApplyHourRange(r, r.address);
    kmtray::ProposeRegion(regions, size % 1500 - 720);
    if (!regions.empty()) kmtray::RegionPageAddress(regions[0].address, "en", "x", regions[0].name, "");
    return 0;
}
