/*
 * Creates setup's temporary folder, copies and deletes folder trees with the Find calls, and
 * schedules deletions that fail for the next restart. Folder paths given to CopyTree and
 * DeleteTree must end with a backslash, because names and "*.*" are appended to them directly.
 * Failed deletions go to LogForDeletion, which tries MoveFileEx and otherwise WININIT.INI.
 */
#include "setup_files.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "setup/core/ini_file.h"
#include "setup/platform.h"
#include "setup/core/setup_log.h"
#include "setup/wide_calls.h"
#include "win32/handle.h"

namespace {

// A file marked read-only cannot be deleted, so these bits are cleared first.
constexpr DWORD kClearedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Strictly below MAX_PATH, which leaves room for the terminator.
bool Fits(const std::string& path) { return path.size() < MAX_PATH; }

// Any name starting with a dot is treated this way, not only "." and "..". It is applied to
// folders only.
bool IsDotName(const char* name) { return name[0] == '.'; }

// An empty path becomes a single backslash.
std::string WithSeparator(std::string path) {
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

}  // namespace

// Tries up to 99 names of the form ODSK plus four hex digits. rand() % 0xFFFF gives 0 to 0xFFFE. A
// name that already exists makes the create fail, and the next one is tried. The folder is
// returned with a trailing backslash.
bool CreateSetupTempDir(std::string& folder) {
    char temp[MAX_PATH] = {};
    const DWORD n = WideGetTempPath(MAX_PATH, temp);
    // A result of MAX_PATH or more means the buffer was too small.
    if (n == 0 || n >= MAX_PATH) return false;
    if (!WideCreateDirectory(temp, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const std::string base = WithSeparator(temp);
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 0; i < 99; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "ODSK%04X", static_cast<unsigned>(std::rand() % 0xFFFF));
        const std::string candidate = base + name;
        // The returned folder carries a separator, so the check is made with it included.
        if (Fits(candidate + "\\") && WideCreateDirectory(candidate.c_str(), nullptr)) {
            folder = candidate + "\\";
            return true;
        }
    }
    return false;
}

// The destination folder must already exist. Existing files are not overwritten (TRUE fails the
// copy), and each subfolder is created before its contents are copied.
bool CopyTree(const std::string& source, const std::string& destination) {
    WIN32_FIND_DATAA found{};
    win::FindHandle find(WideFindFirstFile((source + "*.*").c_str(), &found));
    // No match at all counts as a successful copy.
    if (!find) return ::GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder
    do {
        const std::string from = source + found.cFileName;
        const std::string to = destination + found.cFileName;
        const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder && IsDotName(found.cFileName)) continue;
        // A folder is listed with "\\*.*" after its path; a file needs room for its path alone.
        const std::string tail = folder ? "\\*.*" : "";
        if (!Fits(from + tail) || !Fits(to + tail)) {
            SetupLog("Path too long to copy: \"" + from + "\"");
            return false;
        }
        if (folder) {
            if (!WideCreateDirectory(to.c_str(), nullptr) || !CopyTree(from + "\\", to + "\\")) return false;
        } else if (!WideCopyFile(from.c_str(), to.c_str(), TRUE)) {
            return false;
        }
    } while (WideFindNextFile(find.get(), &found));
    // True only when the listing ran to its end, not when FindNextFile stopped on another error.
    return ::GetLastError() == ERROR_NO_MORE_FILES;
}

// Deletes the folder's contents but leaves the folder itself. Paths too long to handle are logged
// and skipped, and failures are passed to LogForDeletion.
void DeleteTree(const std::string& folder) {
    // An empty name would be the current directory's contents.
    if (folder.empty()) {
        SetupLog("No folder given to delete");
        return;
    }
    WIN32_FIND_DATAA found{};
    win::FindHandle find(WideFindFirstFile((folder + "*.*").c_str(), &found));
    if (!find) return;
    do {
        const std::string path = folder + found.cFileName;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder && IsDotName(found.cFileName)) continue;
        if (!Fits(isFolder ? path + "\\*.*" : path)) {
            SetupLog("Path too long to delete: \"" + path + "\"");
            continue;
        }
        if (isFolder) {
            DeleteTree(path + "\\");
            if (!WideRemoveDirectory(path.c_str())) {
                SetupLogf("Failed to remove directory: \"%s\", Error code = 0x%08X", path.c_str(),
                                static_cast<unsigned>(::GetLastError()));
                LogForDeletion(path);
            }
            continue;
        }
        // For example, 0x21 (read-only and archive) becomes 0x20.
        if (found.dwFileAttributes & kClearedAttributes) {
            const DWORD cleared = found.dwFileAttributes & ~kClearedAttributes;
            SetupLogf("Resetting file attributes for \"%s\" from 0x%08X to 0x%08X", path.c_str(),
                            static_cast<unsigned>(found.dwFileAttributes), static_cast<unsigned>(cleared));
            if (!WideSetFileAttributes(path.c_str(), cleared))
                SetupLogf("Failed to set file attributes. Error code = 0x%08X",
                                static_cast<unsigned>(::GetLastError()));
        }
        if (!WideDeleteFile(path.c_str())) {
            SetupLogf("Failed to delete file: \"%s\", Error code = 0x%08X", path.c_str(),
                            static_cast<unsigned>(::GetLastError()));
            LogForDeletion(path);
        }
    } while (WideFindNextFile(find.get(), &found));
}

// On NT, MoveFileEx schedules the deletion. When it fails, or on Windows 9x, a "NUL=short path"
// entry goes into the [Rename] section of WININIT.INI.
void LogForDeletion(const std::string& path) {
    // Windows 9x has MoveFileEx but cannot schedule with it (it fails with
    // ERROR_CALL_NOT_IMPLEMENTED): WININIT.INI is its way.
    DWORD error = ERROR_CALL_NOT_IMPLEMENTED;
    if (!IsWindows9x()) {
        if (WideMoveFileEx(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
            SetupLog("Scheduled \"" + path + "\" for deletion using MoveFileEx()");
            return;
        }
        error = ::GetLastError();
    }
    SetupLogf("MoveFileEx() failed with return code: 0x%08X in LogForDeletion()", static_cast<unsigned>(error));

    char windows[MAX_PATH] = {};
    const UINT n = WideGetWindowsDirectory(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        SetupLog("GetWindowsDirectory() failed in LogForDeletion()");
        return;
    }
    const std::string wininit = WithSeparator(windows) + "WININIT.INI";
    // OPEN_ALWAYS makes the file exist before CIniFile reads it; the handle is closed at once.
    win::Handle file(WideCreateFile(wininit.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    file.reset();

    char shortPath[MAX_PATH] = {};
    const DWORD shortLength = WideGetShortPathName(path.c_str(), shortPath, MAX_PATH);
    try {
        CIniFile ini;
        ini.SetFileName(wininit);
        IniSection* rename = nullptr;
        if (!ini.GetSection("Rename", &rename)) {
            ini.AddSection("Rename");
            if (!ini.GetSection("Rename", &rename)) {
                SetupLog("Error with [Rename] section in WININIT.INI");
                return;
            }
        }
        // Returning here skips Save, so a [Rename] section just added is not written out.
        if (shortLength == 0 || shortLength >= MAX_PATH) return;  // nothing written
        rename->AddKeyValue("NUL", shortPath);
        ini.Save();
        SetupLog("Scheduled \"" + path + "\" for deletion using MoveFileEx()");
    } catch (const COvIniFileException& e) {
        SetupLog(e.GetMessage());
    }
}
