/*
 * Keeps the Startup-folder shortcut that starts setup again after a restart. RestartShortcutPath
 * builds the shortcut's path. ReadShortcut loads an existing link through IShellLinkA and
 * IPersistFile and copies out its target, arguments and description. HookReboot reads any existing
 * shortcut first and gives up when its description differs from the marker; otherwise it replaces
 * the shortcut, using the Unicode interface on NT and the ANSI one elsewhere. UnhookReboot deletes
 * only a shortcut that carries the marker. Shell failures pass through Fail, so a false answer may
 * follow a message box or may be quiet.
 */
#include "restart_shortcut.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <type_traits>
#include <utility>

#include "setup/code_pages.h"
#include "setup/core/messages.h"
#include "setup/platform.h"
#include "setup/setup_resource.h"
#include "setup/wide_calls.h"
#include "win32/com_ptr.h"

namespace {

// A fixed file name, so that HookReboot and UnhookReboot in different runs find the same file.
constexpr char kShortcutName[] = "Orvane Installdeck Setup.lnk";

// Each shell call has its own code, shown as the first number of the message box; a failing Save
// (1010) shows as 03F2.
enum ShortcutError : unsigned {
    kStartupFolder = 1001, kShellAllocator = 1002, kCreateWriter = 1005, kWriterPersist = 1006, kSetTarget = 1007,
    kSetArguments = 1008, kSetDescription = 1009, kSave = 1010, kCreateReader = 1011, kReaderPersist = 1012,
    kResolve = 1013, kGetTarget = 1014, kGetArguments = 1015, kGetDescription = 1016
};

// The buffer starts zeroed, so an id missing from the string table gives an empty string; longer
// text is cut to 255 characters.
std::string LoadString(UINT id) {
    char text[256] = {};
    ::LoadStringA(::GetModuleHandleW(nullptr), id, text, sizeof text);
    return text;
}

// Shows the coded message box and answers false, so that callers can write
// "return Fail(...)".
bool Fail(HWND window, unsigned code, HRESULT hr) {
    ::MessageBoxA(window, ShortcutErrorText(code, hr).c_str(), LoadString(IDS_INTERNAL_ERROR).c_str(), MB_ICONERROR);
    return false;
}

// Uses a find rather than an open, so a folder of that name also counts as existing.
bool FileExists(const std::string& path) {
    WIN32_FIND_DATAA found{};
    const HANDLE find = WideFindFirstFile(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return true;
}

// A shortcut just written may be open in another program for a moment: Wine
// starts its menu builder on every link saved, which reads it; on Windows an
// indexer or a virus scanner may. Deleting it then fails with a sharing
// violation, and a shortcut left in place would start setup at every logon,
// so the deletion is tried again for a few seconds.
constexpr int kDeleteAttempts = 50;
constexpr DWORD kDeletePauseMilliseconds = 100;

// Only a sharing violation is retried; any other error answers false at once. After the fiftieth
// failure it returns without sleeping, so it waits at most 49 pauses, or 4.9 seconds.
bool DeleteShortcutFile(const std::string& path) {
    for (int attempt = 1;; ++attempt) {
        if (WideDeleteFile(path.c_str())) return true;
        const DWORD error = ::GetLastError();
        if (error != ERROR_SHARING_VIOLATION || attempt == kDeleteAttempts) return false;
        ::Sleep(kDeletePauseMilliseconds);
    }
}

// Char follows the link interface: wide text is narrowed with WideToOem, and narrow text is
// copied. One buffer serves all three reads, and each read replaces the last value.
template <class Link>
bool ReadParts(HWND window, Link* link, ShortcutParts& parts) {
    using Char = std::conditional_t<std::is_same_v<Link, IShellLinkW>, wchar_t, char>;
    Char text[MAX_PATH] = {};
    HRESULT hr = link->GetPath(text, MAX_PATH, nullptr, 0);
    if (FAILED(hr)) return Fail(window, kGetTarget, hr);
    auto narrow = [](const Char* value) {
        if constexpr (std::is_same_v<Char, wchar_t>) return WideToOem(value);
        else return std::string(value);
    };
    parts.target = narrow(text);
    if (FAILED(hr = link->GetArguments(text, MAX_PATH))) return Fail(window, kGetArguments, hr);
    parts.arguments = narrow(text);
    if (FAILED(hr = link->GetDescription(text, MAX_PATH))) return Fail(window, kGetDescription, hr);
    parts.description = narrow(text);
    return true;
}

}  // namespace

// The code is cut to its low 16 bits and hr is printed as eight hex digits. For example, code 1010
// with hr 0x80070005 gives "03F2" and "80070005".
std::string ShortcutErrorText(unsigned code, HRESULT hr) {
    std::string text = LoadString(IDS_ERROR_CODE);
    // Four digits and the terminator fit in 8; eight digits and the terminator fit in 12.
    char location[8], result[12];
    std::snprintf(location, sizeof location, "%04X", code & 0xFFFF);
    std::snprintf(result, sizeof result, "%08X", static_cast<unsigned>(hr));
    // The string table's text names where the numbers go; it is never a format.
    ReplacePlaceholders({std::string("%04X,") + location, std::string("%08X,") + result}, text);
    return text;
}

// A path of MAX_PATH characters or more answers false without any message box.
bool RestartShortcutPath(HWND window, std::string& path) {
    LPITEMIDLIST items = nullptr;
    HRESULT hr = ::SHGetSpecialFolderLocation(window, CSIDL_STARTUP, &items);
    if (FAILED(hr)) return Fail(window, kStartupFolder, hr);
    char folder[MAX_PATH] = {};
    const bool found = WideSHGetPathFromIDList(items, folder) != FALSE;
    win::ComPtr<IMalloc> allocator;
    hr = ::SHGetMalloc(allocator.put());
    if (FAILED(hr)) return Fail(window, kShellAllocator, hr);
    // The ID list is freed before found is checked, so it is released even when the path lookup
    // failed.
    allocator->Free(items);
    if (!found) return Fail(window, kStartupFolder, E_FAIL);
    path = std::string(folder) + "\\" + kShortcutName;
    return path.size() < MAX_PATH;
}

// A missing file is the quiet false. So is a file that neither encoding of the path can load.
bool ReadShortcut(HWND window, const std::string& path, ShortcutParts& parts) {
    if (!FileExists(path)) return false;
    win::ComPtr<IShellLinkA> link;
    HRESULT hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                    reinterpret_cast<void**>(link.put()));
    if (FAILED(hr)) return Fail(window, kCreateReader, hr);
    win::ComPtr<IPersistFile> file;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()));
    if (FAILED(hr)) return Fail(window, kReaderPersist, hr);
    // The narrow path may be in either code page, so the OEM reading is tried first and then the
    // ANSI one.
    if (FAILED(file->Load(OemToWide(path).c_str(), STGM_READ)) && FAILED(file->Load(AnsiToWide(path).c_str(), STGM_READ)))
        return false;
    // SLR_NO_UI keeps Resolve from showing a dialog while setup runs.
    if (FAILED(hr = link->Resolve(window, SLR_ANY_MATCH | SLR_NO_UI))) return Fail(window, kResolve, hr);
    return ReadParts(window, link.get(), parts);
}

// A shortcut with the same marker is deleted first, and the result of that deletion is ignored.
// Save with TRUE then makes the newly written file the link's current file.
bool HookReboot(HWND window, const std::string& marker, const std::string& program, const std::string& arguments) {
    std::string path;
    if (!RestartShortcutPath(window, path)) return false;
    ShortcutParts existing;
    if (ReadShortcut(window, path, existing)) {
        if (existing.description != marker) return false;  // another setup's
        DeleteShortcutFile(path);
    }

    HRESULT hr;
    win::ComPtr<IPersistFile> file;
    // On NT, the program, arguments and path are converted from OEM and the marker from ANSI. When
    // both saves fail, hr holds the second failure.
    if (IsWindowsNT()) {
        win::ComPtr<IShellLinkW> link;
        hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.put()));
        if (FAILED(hr)) return Fail(window, kCreateWriter, hr);
        if (FAILED(hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))))
            return Fail(window, kWriterPersist, hr);
        if (FAILED(hr = link->SetPath(OemToWide(program).c_str()))) return Fail(window, kSetTarget, hr);
        if (FAILED(hr = link->SetArguments(OemToWide(arguments).c_str()))) return Fail(window, kSetArguments, hr);
        if (FAILED(hr = link->SetDescription(AnsiToWide(marker).c_str()))) return Fail(window, kSetDescription, hr);
        if (FAILED(hr = file->Save(OemToWide(path).c_str(), TRUE)) &&
            FAILED(hr = file->Save(AnsiToWide(path).c_str(), TRUE)))
            return Fail(window, kSave, hr);
        return true;
    }
    win::ComPtr<IShellLinkA> link;
    hr = ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                            reinterpret_cast<void**>(link.put()));
    if (FAILED(hr)) return Fail(window, kCreateWriter, hr);
    if (FAILED(hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))))
        return Fail(window, kWriterPersist, hr);
    if (FAILED(hr = link->SetPath(program.c_str()))) return Fail(window, kSetTarget, hr);
    if (FAILED(hr = link->SetArguments(arguments.c_str()))) return Fail(window, kSetArguments, hr);
    if (FAILED(hr = link->SetDescription(marker.c_str()))) return Fail(window, kSetDescription, hr);
    // This branch saves only under the ANSI form of the path.
    if (FAILED(hr = file->Save(AnsiToWide(path).c_str(), TRUE))) return Fail(window, kSave, hr);
    return true;
}

// Answers false when the path is unavailable, when no shortcut can be read, or when its marker
// differs. Deletion then gets the same retries as in HookReboot.
bool UnhookReboot(HWND window, const std::string& marker) {
    std::string path;
    ShortcutParts parts;
    if (!RestartShortcutPath(window, path) || !ReadShortcut(window, path, parts) || parts.description != marker)
        return false;
    return DeleteShortcutFile(path);
}
