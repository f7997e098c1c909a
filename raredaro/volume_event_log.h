// The engine's events in the system's event log: a volume over a threshold,
// back under them, a census that failed. Each is reported by the process
// whose change of the volume's stored event state it is, so once, however
// many engines (every session's kmtray, kmscan) see the same figures.
#pragma once
#include <windows.h>

#include <string>

#include "raredaro/core/engine_types.h"

namespace raredaro {

// After a complete census, or a report from stored figures.
void ReportVolumeFigures(const std::wstring& volume, const VolumeCounts& counts, const EngineSettings& settings);
// After a census that failed (not one that was cancelled).
void ReportCensusFailure(const std::wstring& volume, HRESULT result);

}  // namespace raredaro
