// Which events for the system's event log a volume's change calls for, and
// the figures they carry. The engine runs in every session's kmtray and in
// kmscan: each event follows a change of the volume's stored event state,
// which only the process that makes the change sees, once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "raredaro/core/engine_types.h"

namespace raredaro {

// A volume's event state: the over-threshold bits as its figures stand
// (StatusOverPercent, StatusOverFiles, StatusOverMB) and whether its census
// failed last time.
constexpr std::uint32_t kOverBits = StatusOverPercent | StatusOverFiles | StatusOverMB;
constexpr std::uint32_t kStateCensusFailed = 0x10000;

// The over-threshold bits the figures call for now. Unlike the record's own
// bits (which an advise keeps set while its threshold is on), these fall
// when the figures do.
std::uint32_t OverBitsNow(const VolumeCounts& counts, const EngineSettings& settings);

enum class VolumeEvent { OverPercent, OverFiles, OverMB, BackUnder, CensusFailed };

// The events a change of the stored state calls for: each threshold newly
// crossed; back under when the last one falls; a census failure when a
// failure streak starts.
std::vector<VolumeEvent> EventsForChange(std::uint32_t before, std::uint32_t after);

// The not-backed-up figures as the events show them: the share of files in
// percent with one decimal ("23.4"), files, whole megabytes.
struct UnprotectedTexts {
    std::string share, files, megabytes;
};
UnprotectedTexts UnprotectedFigures(const VolumeCounts& counts);
// The threshold an over event names, in its own unit ("15.0", "1000", "500").
std::string ThresholdText(VolumeEvent event, const EngineSettings& settings);

}  // namespace raredaro
