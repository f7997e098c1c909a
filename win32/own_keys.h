// Keepmark's own registry keys and what its programs ask of them.
//   kmtray   HKLM\SOFTWARE\Orvane\Keepmark\CurrentVersion\All (its settings)
//   engine   HKCR\CLSID\{5DC98F2D-...}\Volume and its record subkeys,
//            \Schedule and \Threshold (raredaro.dll, in kmtray or kmscan)
// On Vista and later nearly every user runs with a standard token, and the
// package grants everyone exactly this much on exactly these keys, never on
// the class key itself (package/keepmark.wxs). Asking for more fails for
// them: KEY_ALL_ACCESS includes the rights to change a key's permissions and
// owner, which only an elevated administrator has.
#pragma once
#include <windows.h>

namespace win {

constexpr REGSAM kOwnKeyAccess = KEY_READ | KEY_WRITE;

}  // namespace win
