// Where the engine keeps its settings and volume records: below the
// trigger's CLSID key in HKEY_CLASSES_ROOT.
#pragma once
#include <windows.h>

#include <memory>
#include <string>

#include "raredaro/core/engine_types.h"
#include "raredaro/volume_record.h"

namespace raredaro {

extern const wchar_t kTriggerClsidKey[];  // CLSID\{5DC98F2D-...}
extern const wchar_t kDefaultAdviseClsid[];

// Reads settings over what settings holds; missing values keep it. When the
// Volume key opens, *adviseClsid is replaced (by the default agent's CLSID
// when the value is missing or oversized) and *adviseSet becomes true.
void LoadSettings(EngineSettings* settings, std::wstring* adviseClsid, bool* adviseSet);
// What Group Policy fixes of the thresholds and the schedule (read with every
// load of the settings, so kmtray and kmscan both see it). Bad policy values
// are left out, with a line in the diagnostic log.
EnginePolicy LoadPolicy();
// True only when both keys could be made and all six values written.
bool SaveSettings(const EngineSettings& settings);

// The stored record whose Volume equals volume; null when there is none or
// any of its values is missing or malformed. Its Status becomes StatusPending.
std::unique_ptr<VolumeRecord> LoadRecord(const std::wstring& volume);
// Writes the record's values; failures are not reported.
void SaveRecord(const VolumeRecord& record);
// Removes the stored record with this ID, if there is one.
void DeleteRecord(const std::wstring& id);

// The volume's stored event state (volume_events.h) becomes (state & ~mask)
// | bits; *before receives what it was (0 when none was stored). Read and
// written under one machine-wide lock, so of several engines that make the
// same change only the first sees it. False when the state could not be
// read or written; a caller then reports nothing.
bool ChangeEventState(const std::wstring& volume, std::uint32_t mask, std::uint32_t bits, std::uint32_t* before);

}  // namespace raredaro
