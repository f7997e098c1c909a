/*
 * Turns census figures into the stored event state and into the texts events carry. OverBitsNow
 * starts from a zero status, so its bits fall with the figures; EventsForChange compares two
 * stored states; the text helpers reuse the thresholds' arithmetic.
 */
#include "raredaro/core/volume_events.h"

#include "raredaro/core/decisions.h"

namespace raredaro {

std::uint32_t OverBitsNow(const VolumeCounts& counts, const EngineSettings& settings) {
    std::uint32_t status = 0;
    EvaluateThresholds(counts, settings, &status);
    return status & kOverBits;
}

std::vector<VolumeEvent> EventsForChange(std::uint32_t before, std::uint32_t after) {
    std::vector<VolumeEvent> events;
    // Bits set now that were not before: before OverFiles and after OverFiles|OverMB gives only
    // OverMB.
    const std::uint32_t crossed = after & ~before;
    if (crossed & StatusOverPercent) events.push_back(VolumeEvent::OverPercent);
    if (crossed & StatusOverFiles) events.push_back(VolumeEvent::OverFiles);
    if (crossed & StatusOverMB) events.push_back(VolumeEvent::OverMB);
    // Only when the last over bit falls, not when one of several does.
    if ((before & kOverBits) && !(after & kOverBits)) events.push_back(VolumeEvent::BackUnder);
    if (crossed & kStateCensusFailed) events.push_back(VolumeEvent::CensusFailed);
    return events;
}

namespace {

// Tenths(234) gives "23.4".
std::string Tenths(std::uint64_t tenths) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

UnprotectedTexts UnprotectedFigures(const VolumeCounts& c) {
    // The same arithmetic as the percent threshold's test.
    const std::uint64_t ratio = (c.bytes == 0 || c.files == 0) ? 1000 : c.filesProtected * 1000 / c.files;
    const std::uint64_t files = c.files > c.filesProtected ? c.files - c.filesProtected : 0;
    const std::uint64_t bytes = c.bytes > c.bytesProtected ? c.bytes - c.bytesProtected : 0;
    // A ratio above 1000 shows as "0.0".
    return {Tenths(ratio <= 1000 ? 1000 - ratio : 0), std::to_string(files), std::to_string(bytes >> 20)};
}

std::string ThresholdText(VolumeEvent event, const EngineSettings& s) {
    switch (event) {
        case VolumeEvent::OverPercent: return Tenths(s.percentFilesThreshold);
        case VolumeEvent::OverFiles: return std::to_string(s.filesThreshold);
        case VolumeEvent::OverMB: return std::to_string(s.mbThreshold);
        default: return std::string();
    }
}

}  // namespace raredaro
