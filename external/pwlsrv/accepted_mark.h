// The last manifest accepted, kept in the registry as well as in pwldb.dat:
// a lost, damaged or reset database (or a new profile, for the per-machine
// copy) must not let an older signed manifest be accepted again.
//   HKCU and HKLM\Software\Orvane\Patchwell\Feeds\<feed>
//     "LastSerial"      REG_SZ, decimal
//     "ManifestSha256"  REG_SZ, the SHA-256 of its signed bytes
#pragma once
#include <windows.h>

#include <string>

#include "external/pwlsrv/core/decisions.h"

namespace pwl {

std::string AcceptedMarkKey(const std::string& feed);

// What root keeps; none (serial 0) when the key or a value is missing or bad.
AcceptedMark ReadAcceptedMark(HKEY root, const std::string& feed);
// False when root cannot take it (HKLM without administrator rights).
bool WriteAcceptedMark(HKEY root, const std::string& feed, const AcceptedMark& mark);

}  // namespace pwl
