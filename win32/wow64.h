// A 32-bit process on 64-bit Windows runs under WoW64, which redirects some
// file-system paths (System32 to SysWOW64, and a few folders below it) and
// registry keys. Code that walks the user's disk must see the disk as it is:
// its thread turns redirection off around the file calls that name paths,
// and nothing else. With redirection off the loader would load the 64-bit
// copy of a DLL, so no call in that scope may load one (no COM, no window,
// no LoadLibrary). Every call is looked up at run time: Windows XP 32-bit
// exports none of them, and there nothing changes.
// Program Files is not redirected: only the name %ProgramFiles% means
// "Program Files (x86)" to a 32-bit process, so a path a 64-bit program
// wrote out in full is right as it stands. A program of the native
// System32 is started through the alias Sysnative, which WoW64 maps to the
// native folder while redirection stays on (see ProductPath).
#pragma once
#include <windows.h>

#include <string>

#include "win32/core/wow64_paths.h"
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
// programs register. Which view a key is read in is decided here, and this is
// the one place that says which keys are read in which:
// - Keepmark's own keys are written by our 32-bit package and programs, so
//   they live in our own (32-bit) view: kmtray's settings
//   (HKLM\SOFTWARE\Orvane\Keepmark), the engine's records under its class
//   key, kmtray's App Paths entry that pwloader reads, and the Uninstall
//   entries of our own products that the update engine takes its inventory
//   from. They are opened with the plain calls or with RegistryView::Own,
//   never in the 64-bit view (a 64-bit key of the same name is not ours).
// - Other products' keys may be in either view: a backup application's App
//   Paths entry and its exclusion lists, and setup's checks of installed and
//   conflicting products (Uninstall entries with their "WindowsInstaller" and
//   "NoRemove" flags, OEM keys). OpenOtherProductKey reads the 64-bit view
//   first, then ours; a key missing in one view is no error when the other
//   has it. What such a key names is read with ProductPath below.
// - The Group Policy key HKLM\SOFTWARE\Policies\Orvane\Keepmark is one key
//   for both views (WoW64 shares SOFTWARE\Policies on every version), so it
//   is opened in our own view with no flag (common/policy_reader.cpp).
// HKEY_CURRENT_USER\Software is not split into views; HKCR\CLSID is, and our
// classes are registered (by the 32-bit regsvr32 or our package) in ours.
// KEY_WOW64_64KEY is passed only under WoW64: 32-bit Windows ignores it, but
// Windows 2000 refuses it.
enum class RegistryView { Own, Native };
LONG OpenRegKey(HKEY root, const char* path, REGSAM access, RegistryView view, RegKey* key);
// Another product's key: the native (64-bit) view first, then our own;
// *found (when given) says in which view it was found.
LONG OpenOtherProductKey(HKEY root, const char* path, REGSAM access, RegKey* key, RegistryView* found = nullptr);
// The views another product's keys are looked for in, in that order (also
// for a search of a whole tree, which stays in one view at a time): the
// native view and ours under WoW64, else ours alone.
struct RegistryViews {
    const RegistryView* first;
    const RegistryView* last;
    const RegistryView* begin() const { return first; }
    const RegistryView* end() const { return last; }
};
RegistryViews OtherProductViews();

// The native folders as this process must name them (looked up once): under
// WoW64 the 64-bit Program Files (ProgramW6432, or "ProgramFilesDir" of the
// 64-bit view on Vista) and the Windows folder when its Sysnative alias
// exists (Vista and later; XP x64 not without an update); outside
// WoW64 all empty, since there is nothing to rename.
const NativeFolders& SystemNativeFolders();

// A path or command line that another product's key holds, read in view
// (expandable: it was a REG_EXPAND_SZ), as this process must name it. From
// the native view under WoW64, %ProgramFiles% is the native Program Files
// and, for Open, a program in the native system folder is named through
// Sysnative (a program started or a file opened with redirection on). Walk
// is for matching what a walk with redirection off sees, where System32 is
// the native folder already. Empty when an expansion fails.
enum class PathUse { Open, Walk };
std::string ProductPath(const std::string& text, bool expandable, RegistryView view, PathUse use);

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
