// A 32-bit process on 64-bit Windows runs under WoW64, which redirects some
// file-system paths (System32 to SysWOW64, and a few folders below it) and
// registry keys. Code that walks the user's disk must see the disk as it is:
// its thread turns redirection off around the file calls that name paths,
// and nothing else. With redirection off the loader would load the 64-bit
// copy of a DLL, so no call in that scope may load one (no COM, no window,
// no LoadLibrary). Every call is looked up at run time: Windows XP 32-bit
// exports none of them, and there nothing changes.
#pragma once
#include <windows.h>

#include "win32/handle.h"

namespace win {

// True when this process is a 32-bit process on 64-bit Windows (asked once).
bool IsWow64();

// File-system redirection off for the calling thread while it lives, under
// WoW64 only; put back on every path out. A failure to switch is reported
// once per process (OutputDebugString) and the calls run redirected, as
// before.
class Wow64RedirectionOff {
public:
    Wow64RedirectionOff();
    ~Wow64RedirectionOff();
    Wow64RedirectionOff(const Wow64RedirectionOff&) = delete;
    Wow64RedirectionOff& operator=(const Wow64RedirectionOff&) = delete;
    bool active() const { return active_; }

private:
    void* old_ = nullptr;
    bool active_ = false;
};

// Registry views. Under WoW64 a 32-bit process reads HKLM\SOFTWARE in the
// 32-bit view (Wow6432Node) unless it asks for the 64-bit one, where 64-bit
// programs register. Which view a key is read in is decided here:
// - Keepmark's own keys (kmtray's settings, the engine's records under its
//   class key) are written by our 32-bit package and programs: our own view,
//   the plain calls, never this.
// - Other products' keys (a backup application's App Paths entry and its
//   exclusion lists, installed products) may be in either view: the 64-bit
//   view first, then ours.
// KEY_WOW64_64KEY is passed only under WoW64: 32-bit Windows ignores it, but
// Windows 2000 refuses it.
enum class RegistryView { Own, Native };
LONG OpenRegKey(HKEY root, const char* path, REGSAM access, RegistryView view, RegKey* key);
// Another product's key: the native (64-bit) view first, then our own.
LONG OpenOtherProductKey(HKEY root, const char* path, REGSAM access, RegKey* key);

// Background processing mode (low I/O and memory priority) for the calling
// thread while it lives, where the system has it (Vista and later; XP and
// Wine refuse the value, and then nothing changes). Only a thread can put
// itself into this mode.
class BackgroundThreadMode {
public:
    BackgroundThreadMode();
    ~BackgroundThreadMode();
    BackgroundThreadMode(const BackgroundThreadMode&) = delete;
    BackgroundThreadMode& operator=(const BackgroundThreadMode&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace win
