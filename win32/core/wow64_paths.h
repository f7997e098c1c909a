// How a 32-bit process under WoW64 must name what a 64-bit program wrote (a
// path or command line read in the 64-bit registry view). WoW64 shows such a
// process "Program Files (x86)" as %ProgramFiles% and SysWOW64 as System32,
// so the native folders are named another way: the native Program Files by
// its full path, the native system folder through Sysnative, which WoW64
// maps to it for a 32-bit process (Vista and later). Portable: the folders
// come from the caller (win32/wow64.h finds them on the system).
#pragma once
#include <string>

namespace win {

// The native folders, each without a trailing '\\'; empty when not known.
struct NativeFolders {
    std::string windows;       // "C:\\WINDOWS"
    std::string programFiles;  // the 64-bit "C:\\Program Files"
    std::string commonFiles;   // "C:\\Program Files\\Common Files"
};

// The native folder from where the system names it: the environment
// (ProgramW6432, CommonProgramW6432: Windows 7 and later) before the 64-bit
// view's "ProgramFilesDir"/"CommonFilesDir" (Vista x64, whose environment
// has no such variable). A trailing '\\' is dropped; empty when neither has it.
std::string ChooseNativeFolder(const std::string& environment, const std::string& nativeView);

// text with %ProgramFiles%, %ProgramW6432%, %CommonProgramFiles% and
// %CommonProgramW6432% (any case) replaced by the native folders; any other
// reference, and one whose folder is not known, is left for the system.
std::string WithNativeFolders(const std::string& text, const NativeFolders& folders);

// A command line or path whose program lies in the native system folder
// (%SystemRoot%\System32, %windir%\System32 or the Windows folder's System32
// written out; quoted or not) with that folder named through Sysnative, so
// that a 32-bit process starts the 64-bit program and not the 32-bit copy
// WoW64 would put in its place. Anything else comes back unchanged.
std::string ThroughSysnative(const std::string& command, const std::string& windows);

}  // namespace win
