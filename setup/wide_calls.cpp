/*
 * Gives setup narrow-string versions of file, folder, process and shell calls: on the 9x family
 * they call the A functions directly, and elsewhere they call the W functions and convert text
 * between the OEM or ANSI code page and UTF-16. Each W function is looked up once in the system
 * folder's DLL through SystemModuleProc and kept in a function-local static, so a missing export
 * makes that call answer failure. Most texts coming back are converted to OEM and copied into the
 * caller's buffer, following the system's rule of answering either the length or the size needed.
 */
#include "wide_calls.h"

#include <cstring>
#include <string>

#include "setup/code_pages.h"
#include "setup/platform.h"

namespace {

// A looked-up function as its own type (FARPROC is a different function
// type; going through void* keeps the compiler from warning about it).
template <class F>
F* Lookup(const char* library, const char* name) {
    return reinterpret_cast<F*>(reinterpret_cast<void*>(SystemModuleProc(library, name)));
}

// Declares a static named wide inside the calling function, so the lookup runs on the first call
// only and every later call reuses the pointer, null included; the W suffix is added to the
// function's name.
#define KM_WIDE(library, function) \
    static auto* const wide = Lookup<decltype(::function##W)>(library, #function "W")

// Copies text into a caller's buffer of size characters; answers the length,
// or the size needed (terminator included) when it does not fit, like the
// system functions.
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
    // Example: "C:\TEMP\" has 8 characters; with size 8 it does not fit and 9 is answered, while
    // with size 9 all 9 bytes are copied and 8 is answered.
    if (text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

// The Windows or system folder from its W function.
UINT SystemFolder(UINT(WINAPI* wide)(LPWSTR, UINT), LPSTR path, UINT size) {
    wchar_t text[MAX_PATH] = {};
    const UINT n = wide ? wide(text, MAX_PATH) : 0;
    // A result of MAX_PATH or more is the size the W function needed, meaning the folder did not
    // fit the local buffer, so 0 is answered.
    if (n == 0 || n >= MAX_PATH) return 0;
    return CopyOut(WideToOem(text), path, size);
}

void NarrowFound(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* found) {
    found->dwFileAttributes = wide.dwFileAttributes;
    found->ftCreationTime = wide.ftCreationTime;
    found->ftLastAccessTime = wide.ftLastAccessTime;
    found->ftLastWriteTime = wide.ftLastWriteTime;
    found->nFileSizeHigh = wide.nFileSizeHigh;
    found->nFileSizeLow = wide.nFileSizeLow;
    found->dwReserved0 = wide.dwReserved0;
    found->dwReserved1 = wide.dwReserved1;
    const std::string name = WideToOem(wide.cFileName);
    const std::string alternate = WideToOem(wide.cAlternateFileName);
    // Names are converted to OEM and cut by lstrcpynA to the A structure's 260 and 14 characters,
    // terminator included.
    lstrcpynA(found->cFileName, name.c_str(), MAX_PATH);
    lstrcpynA(found->cAlternateFileName, alternate.c_str(), 14);
}

}  // namespace

FARPROC SystemModuleProc(const char* library, const char* function) {
    // The system folder is read once and kept with a final backslash for later calls.
    static char system[MAX_PATH] = {};
    if (!system[0]) {
        const UINT n = ::GetSystemDirectoryA(system, MAX_PATH);
        // Refusing n >= MAX_PATH - 1 keeps room for the backslash that may be added next.
        if (n == 0 || n >= MAX_PATH - 1) return nullptr;
        if (system[n - 1] != '\\') lstrcatA(system, "\\");
    }
    const std::string path = std::string(system) + library;
    if (path.size() >= MAX_PATH) return nullptr;
    // The module is never freed, so the address answered stays valid.
    const HMODULE module = ::LoadLibraryA(path.c_str());
    return module ? ::GetProcAddress(module, function) : nullptr;
}

DWORD WideGetModuleFileName(HMODULE module, LPSTR name, DWORD size) {
    if (IsWindows9x()) return ::GetModuleFileNameA(module, name, size);
    KM_WIDE("KERNEL32.DLL", GetModuleFileName);
    wchar_t path[MAX_PATH] = {};
    if (!wide || wide(module, path, MAX_PATH) == 0) return 0;
    const std::string text = WideToOem(path);
    // An empty conversion or a zero-size buffer answers 0 without writing to name.
    if (text.empty() || size == 0) return 0;
    // A name that fits is copied whole and its length is answered, so CopyOut's too-small branch
    // is never reached here.
    if (text.size() < size) return CopyOut(text, name, size);
    // Cut to the buffer and answer its size, as the system does.
    lstrcpynA(name, text.c_str(), static_cast<int>(size));
    return size;
}

BOOL WideCreateProcess(LPCSTR command, LPCSTR folder, PROCESS_INFORMATION* info) {
    if (IsWindows9x()) {
        STARTUPINFOA start{};
        start.cb = sizeof start;
        std::string line = command;
        // CreateProcessA takes a writable command line, so it is given a copy rather than the
        // caller's constant text.
        return ::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder, &start, info);
    }
    KM_WIDE("KERNEL32.DLL", CreateProcess);
    if (!wide) return FALSE;
    // Tries the OEM code page first and, if either the conversion or the process start fails,
    // tries again with the ANSI page, converting the folder with the matching function.
    const auto attempt = [&](UINT codePage, std::wstring (*convert)(const std::string&)) {
        STARTUPINFOW start{};
        start.cb = sizeof start;
        // The command line is not cut to a path's room: it may be long.
        const int n = ::MultiByteToWideChar(codePage, 0, command, -1, nullptr, 0);
        if (n <= 0) return FALSE;
        // Because -1 is passed, n counts the terminator, so line holds the text plus its zero.
        std::wstring line(static_cast<std::size_t>(n), L'\0');
        ::MultiByteToWideChar(codePage, 0, command, -1, &line[0], n);
        const std::wstring where = folder ? convert(folder) : std::wstring();
        return wide(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder ? where.c_str() : nullptr, &start,
                    info);
    };
    return attempt(GetUserOemCodePage(), &OemToWide) || attempt(GetUserAnsiCodePage(), &AnsiToWide);
}

LPCSTR WideGetCommandLine() {
    // Built on the first call only; the static string keeps the returned pointer valid for the
    // life of the program.
    static const std::string line = [] {
        if (IsWindows9x()) return std::string(::GetCommandLineA());
        const LPCWSTR wide = ::GetCommandLineW();
        const UINT codePage = GetUserOemCodePage();
        const int n = ::WideCharToMultiByte(codePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        // n includes the terminator, so 1 or less means an empty command line or a failed
        // conversion.
        if (n <= 1) return std::string();
        std::string text(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(codePage, 0, wide, -1, &text[0], n, nullptr, nullptr);
        // Drops the terminator that the conversion wrote into the string's own characters.
        text.resize(static_cast<std::size_t>(n - 1));
        return text;
    }();
    return line.c_str();
}

LPITEMIDLIST WideSHBrowseForFolder(HWND owner, LPCSTR title) {
    if (IsWindows9x()) {
        BROWSEINFOA info{};
        info.hwndOwner = owner;
        info.lpszTitle = title;
        info.ulFlags = BIF_RETURNONLYFSDIRS;
        return ::SHBrowseForFolderA(&info);
    }
    KM_WIDE("SHELL32.DLL", SHBrowseForFolder);
    if (!wide) return nullptr;
    // The title is converted from ANSI, whereas paths in this file are converted from OEM.
    const std::wstring text = AnsiToWide(title ? title : "");
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = text.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    return wide(&info);
}

BOOL WideSHGetPathFromIDList(LPCITEMIDLIST items, LPSTR path) {
    if (IsWindows9x()) return ::SHGetPathFromIDListA(items, path);
    KM_WIDE("SHELL32.DLL", SHGetPathFromIDList);
    wchar_t text[MAX_PATH] = {};
    if (!wide || !wide(items, text)) return FALSE;
    // The OEM result is cut to MAX_PATH characters, terminator included, in the caller's buffer.
    lstrcpynA(path, WideToOem(text).c_str(), MAX_PATH);
    return TRUE;
}

HANDLE WideFindFirstFile(LPCSTR pattern, WIN32_FIND_DATAA* found) {
    if (IsWindows9x()) return ::FindFirstFileA(pattern, found);
    KM_WIDE("KERNEL32.DLL", FindFirstFile);
    if (!wide) return INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    // The handle comes straight from the system, so the search is continued with WideFindNextFile
    // and closed with FindClose on either branch.
    const HANDLE find = wide(OemToWide(pattern).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) NarrowFound(data, found);
    return find;
}

BOOL WideFindNextFile(HANDLE find, WIN32_FIND_DATAA* found) {
    if (IsWindows9x()) return ::FindNextFileA(find, found);
    KM_WIDE("KERNEL32.DLL", FindNextFile);
    WIN32_FIND_DATAW data{};
    if (!wide || !wide(find, &data)) return FALSE;
    NarrowFound(data, found);
    return TRUE;
}

BOOL WideCreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
    if (IsWindows9x()) return ::CreateDirectoryA(path, security);
    KM_WIDE("KERNEL32.DLL", CreateDirectory);
    // Answers FALSE without calling anything when the W function could not be found.
    return wide && wide(OemToWide(path).c_str(), security);
}

BOOL WideRemoveDirectory(LPCSTR path) {
    if (IsWindows9x()) return ::RemoveDirectoryA(path);
    KM_WIDE("KERNEL32.DLL", RemoveDirectory);
    return wide && wide(OemToWide(path).c_str());
}

HANDLE WideCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                      DWORD flags, HANDLE templateFile) {
    if (IsWindows9x()) return ::CreateFileA(path, access, share, security, creation, flags, templateFile);
    KM_WIDE("KERNEL32.DLL", CreateFile);
    if (!wide) return INVALID_HANDLE_VALUE;
    return wide(OemToWide(path).c_str(), access, share, security, creation, flags, templateFile);
}

BOOL WideCopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    if (IsWindows9x()) return ::CopyFileA(from, to, failIfExists);
    KM_WIDE("KERNEL32.DLL", CopyFile);
    return wide && wide(OemToWide(from).c_str(), OemToWide(to).c_str(), failIfExists);
}

BOOL WideDeleteFile(LPCSTR path) {
    if (IsWindows9x()) return ::DeleteFileA(path);
    KM_WIDE("KERNEL32.DLL", DeleteFile);
    return wide && wide(OemToWide(path).c_str());
}

BOOL WideSetFileAttributes(LPCSTR path, DWORD attributes) {
    if (IsWindows9x()) return ::SetFileAttributesA(path, attributes);
    KM_WIDE("KERNEL32.DLL", SetFileAttributes);
    return wide && wide(OemToWide(path).c_str(), attributes);
}

BOOL WideMoveFileEx(LPCSTR from, LPCSTR to, DWORD flags) {
    if (IsWindows9x()) {
        // On the 9x family MoveFileExA is looked up at run time; when it is absent, the call fails
        // with ERROR_CALL_NOT_IMPLEMENTED set.
        static auto* const narrow = Lookup<decltype(::MoveFileExA)>("KERNEL32.DLL", "MoveFileExA");
        if (!narrow) {
            ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
            return FALSE;
        }
        return narrow(from, to, flags);
    }
    KM_WIDE("KERNEL32.DLL", MoveFileEx);
    if (!wide) return FALSE;
    const std::wstring target = to ? OemToWide(to) : std::wstring();
    // A null target is passed on as null rather than as an empty string.
    return wide(OemToWide(from).c_str(), to ? target.c_str() : nullptr, flags);
}

DWORD WideGetShortPathName(LPCSTR path, LPSTR shortPath, DWORD size) {
    if (IsWindows9x()) return ::GetShortPathNameA(path, shortPath, size);
    KM_WIDE("KERNEL32.DLL", GetShortPathName);
    wchar_t text[MAX_PATH] = {};
    const DWORD n = wide ? wide(OemToWide(path).c_str(), text, MAX_PATH) : 0;
    if (n == 0 || n >= MAX_PATH) return 0;
    return CopyOut(WideToOem(text), shortPath, size);
}

UINT WideGetTempFileName(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
    if (IsWindows9x()) return ::GetTempFileNameA(folder, prefix, unique, name);
    KM_WIDE("KERNEL32.DLL", GetTempFileName);
    wchar_t text[MAX_PATH] = {};
    const UINT n = wide ? wide(OemToWide(folder).c_str(), OemToWide(prefix).c_str(), unique, text) : 0;
    // The name is written only on success, and the number answered is the W function's own result.
    if (n) lstrcpynA(name, WideToOem(text).c_str(), MAX_PATH);
    return n;
}

DWORD WideGetTempPath(DWORD size, LPSTR path) {
    if (IsWindows9x()) return ::GetTempPathA(size, path);
    KM_WIDE("KERNEL32.DLL", GetTempPath);
    wchar_t text[MAX_PATH] = {};
    const DWORD n = wide ? wide(MAX_PATH, text) : 0;
    // Same rule as in SystemFolder: a result of MAX_PATH or more means the path did not fit, so 0
    // is answered.
    if (n == 0 || n >= MAX_PATH) return 0;
    return CopyOut(WideToOem(text), path, size);
}

UINT WideGetWindowsDirectory(LPSTR path, UINT size) {
    if (IsWindows9x()) return ::GetWindowsDirectoryA(path, size);
    KM_WIDE("KERNEL32.DLL", GetWindowsDirectory);
    return SystemFolder(wide, path, size);
}

UINT WideGetSystemDirectory(LPSTR path, UINT size) {
    if (IsWindows9x()) return ::GetSystemDirectoryA(path, size);
    KM_WIDE("KERNEL32.DLL", GetSystemDirectory);
    return SystemFolder(wide, path, size);
}
