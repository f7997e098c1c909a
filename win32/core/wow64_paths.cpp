/*
 * Rewrites paths and command lines that a 64-bit program wrote so that a 32-bit process reaches
 * the native folders. WithNativeFolders scans the text once and swaps each known Program Files
 * reference for the folder the caller supplied. ThroughSysnative rewrites a leading System32 path
 * to go through Sysnative. Both match names in any case through HasAt, and both work with folders
 * that have no trailing backslash, so a join never doubles one.
 */
#include "win32/core/wow64_paths.h"

#include <cstring>

namespace win {

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when text holds prefix at pos, ASCII letters in any case (the names
// matched here are ASCII; a lead byte never equals an ASCII letter).
bool HasAt(const std::string& text, std::size_t pos, const std::string& prefix) {
    // Written as a subtraction so that pos + prefix.size() cannot overflow; a pos past the end
    // matches nothing.
    if (pos > text.size() || text.size() - pos < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (AsciiUpper(text[pos + i]) != AsciiUpper(prefix[i])) return false;
    return true;
}

std::string WithoutTrailingBackslash(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

}  // namespace

std::string ChooseNativeFolder(const std::string& environment, const std::string& nativeView) {
    return WithoutTrailingBackslash(environment.empty() ? nativeView : environment);
}

std::string WithNativeFolders(const std::string& text, const NativeFolders& folders) {
    const struct {
        const char* reference;
        const std::string& folder;
    } kReferences[] = {{"%ProgramFiles%", folders.programFiles},
                       {"%ProgramW6432%", folders.programFiles},
                       {"%CommonProgramFiles%", folders.commonFiles},
                       {"%CommonProgramW6432%", folders.commonFiles}};
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        bool replaced = false;
        if (text[pos] == '%') {
            for (const auto& r : kReferences) {
                // An empty folder skips its entry, so its reference is copied byte by byte and
                // left for the system.
                if (r.folder.empty() || !HasAt(text, pos, r.reference)) continue;
                out += r.folder;
                pos += std::strlen(r.reference);
                replaced = true;
                break;
            }
        }
        // A '%' that starts no known reference is copied alone, and scanning goes on at the next
        // byte. In "%%ProgramFiles%%" the first '%' is copied, then the reference at index 1 is
        // replaced, giving "%C:\Program Files%".
        if (!replaced) out += text[pos++];
    }
    return out;
}

std::string ThroughSysnative(const std::string& command, const std::string& windows) {
    const std::string folder = WithoutTrailingBackslash(windows);
    if (folder.empty()) return command;
    // A path is matched only at the very start or right after an opening quote, so "rundll32
    // C:\WINDOWS\System32\a.dll" stays as it is.
    const std::size_t start = !command.empty() && command[0] == '"' ? 1 : 0;
    for (const std::string& root : {std::string("%SystemRoot%"), std::string("%windir%"), folder}) {
        const std::string system = root + "\\System32";
        if (!HasAt(command, start, system)) continue;
        const std::size_t end = start + system.size();
        // The folder itself, or a name inside it; not "System32x".
        if (end < command.size() && command[end] != '\\' && command[end] != '"' && command[end] != ' ') continue;
        // The matched root is always replaced by the written-out folder. With windows
        // "C:\WINDOWS\", "%windir%\system32\k.exe /r" becomes "C:\WINDOWS\Sysnative\k.exe /r".
        return command.substr(0, start) + folder + "\\Sysnative" + command.substr(end);
    }
    return command;
}

}  // namespace win
