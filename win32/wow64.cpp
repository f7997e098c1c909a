/*
 * Implements WoW64 detection, a scoped switch of file-system redirection, registry view choice,
 * path translation for other products' keys and a scoped background priority mode. Kernel32 entry
 * points are looked up once into a function-local static that IsWow64, the redirection guard and
 * OpenRegKey all read. The native folders are computed once the same way. ProductPath expands
 * registry text after WithNativeFolders rewrites it for the native view, then routes it through
 * the Sysnative folder for Open.
 */
#include "win32/wow64.h"

#include <cstdio>

namespace win {

namespace {

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
using DisableRedirectionFn = BOOL(WINAPI*)(PVOID*);
using RevertRedirectionFn = BOOL(WINAPI*)(PVOID);

// Values from the Vista SDK; XP's headers do not define them.
constexpr int kBackgroundBegin = 0x00010000;
constexpr int kBackgroundEnd = 0x00020000;

// Null when kernel32 does not export name; callers treat null as not available.
FARPROC Kernel32Function(const char* name) { return ::GetProcAddress(::GetModuleHandleA("KERNEL32.DLL"), name); }

struct RedirectionCalls {
    DisableRedirectionFn disable = nullptr;
    RevertRedirectionFn revert = nullptr;
    bool wow64 = false;
};

// Looked up once; the answer does not change while the process runs.
const RedirectionCalls& Calls() {
    static const RedirectionCalls calls = [] {
        RedirectionCalls c;
        BOOL wow64 = FALSE;
        auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(Kernel32Function("IsWow64Process")));
        // A missing IsWow64Process or a failed call counts as not WoW64, so disable and revert
        // stay null.
        c.wow64 = isWow64 && isWow64(::GetCurrentProcess(), &wow64) && wow64;
        if (c.wow64) {
            c.disable = reinterpret_cast<DisableRedirectionFn>(
                reinterpret_cast<void*>(Kernel32Function("Wow64DisableWow64FsRedirection")));
            c.revert = reinterpret_cast<RevertRedirectionFn>(
                reinterpret_cast<void*>(Kernel32Function("Wow64RevertWow64FsRedirection")));
        }
        return c;
    }();
    return calls;
}

void ReportOnce(const char* what, DWORD error) {
    static LONG reported = 0;
    // The exchange lets only the first failing caller on any thread print; later failures stay
    // silent even with other error codes.
    if (::InterlockedExchange(&reported, 1) != 0) return;
    char line[160];
    std::snprintf(line, sizeof line, "Keepmark: %s failed (error %lu); the disk is seen as WoW64 shows it\n", what,
                  static_cast<unsigned long>(error));
    ::OutputDebugStringA(line);
}

}  // namespace

bool IsWow64() { return Calls().wow64; }

Wow64RedirectionOff::Wow64RedirectionOff() {
    const RedirectionCalls& calls = Calls();
    if (!calls.wow64) return;
    if (!calls.disable || !calls.revert) {
        ReportOnce("finding Wow64DisableWow64FsRedirection", ERROR_PROC_NOT_FOUND);
        return;
    }
    // old_ gets the value revert needs; active_ makes the destructor revert only what this object
    // turned off.
    active_ = calls.disable(&old_) != FALSE;
    if (!active_) ReportOnce("Wow64DisableWow64FsRedirection", ::GetLastError());
}

Wow64RedirectionOff::~Wow64RedirectionOff() {
    if (!active_) return;
    // The caller's last error survives the switch back.
    const DWORD error = ::GetLastError();
    Calls().revert(old_);
    ::SetLastError(error);
}

LONG OpenRegKey(HKEY root, const char* path, REGSAM access, RegistryView view, RegKey* key) {
    if (view == RegistryView::Native && IsWow64()) access |= KEY_WOW64_64KEY;
    return ::RegOpenKeyExA(root, path, 0, access, key->put());
}

RegistryViews OtherProductViews() {
    // Under WoW64 the range is both entries, Native first; otherwise it starts at Own, one entry.
    static const RegistryView views[] = {RegistryView::Native, RegistryView::Own};
    // Outside WoW64 there is one view: one call.
    return {IsWow64() ? views : views + 1, views + 2};
}

LONG OpenOtherProductKey(HKEY root, const char* path, REGSAM access, RegKey* key, RegistryView* found) {
    LONG rc = ERROR_FILE_NOT_FOUND;
    for (const RegistryView view : OtherProductViews()) {
        rc = OpenRegKey(root, path, access, view, key);
        // Set on every try, so on failure *found names the last view tried (Own) and rc is that
        // view's error.
        if (found) *found = view;
        if (rc == ERROR_SUCCESS) break;
    }
    return rc;
}

namespace {

std::string Environment(const char* name) {
    char value[MAX_PATH + 1] = {};
    const DWORD n = ::GetEnvironmentVariableA(name, value, sizeof value);
    // A value too large for the buffer makes n the needed size, over sizeof value, so it counts as
    // unset and yields empty.
    return n > 0 && n < sizeof value ? value : std::string();
}

// A text value of the native view's CurrentVersion key (Vista x64 has no
// ProgramW6432 in the environment).
std::string NativeCurrentVersion(const char* name) {
    RegKey key;
    if (OpenRegKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", KEY_QUERY_VALUE,
                   RegistryView::Native, &key) != ERROR_SUCCESS)
        return std::string();
    char value[MAX_PATH + 1] = {};
    DWORD type = 0, size = MAX_PATH;  // one byte kept for a terminator the value may lack
    // A REG_EXPAND_SZ value is rejected too: only plain text is taken.
    if (::RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::string();
    return value;
}

std::string Expanded(const std::string& text) {
    // First try with room for MAX_PATH extra characters; when that is short, n is the needed size
    // and the second try uses exactly n. Example: "%X%" gets 263 chars; a 500-char expansion
    // returns 501, the retry fits, the result has 500 chars.
    std::string out(text.size() + MAX_PATH, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = ::ExpandEnvironmentStringsA(text.c_str(), &out[0], static_cast<DWORD>(out.size()));
        if (n == 0) return std::string();
        if (n <= out.size()) {
            // n counts the terminator.
            out.resize(n - 1);
            return out;
        }
        out.assign(n, '\0');
    }
    // Reached only when the expansion grew again between tries.
    return std::string();
}

}  // namespace

const NativeFolders& SystemNativeFolders() {
    static const NativeFolders folders = [] {
        NativeFolders f;
        if (!IsWow64()) return f;
        f.programFiles = ChooseNativeFolder(Environment("ProgramW6432"), NativeCurrentVersion("ProgramFilesDir"));
        f.commonFiles = ChooseNativeFolder(Environment("CommonProgramW6432"), NativeCurrentVersion("CommonFilesDir"));
        char windows[MAX_PATH + 1] = {};
        const UINT n = ::GetWindowsDirectoryA(windows, sizeof windows);
        std::string folder = n > 0 && n < sizeof windows ? windows : "";
        // Strips a trailing backslash, so "C:\" becomes "C:" and the probe is "C:\Sysnative".
        if (!folder.empty() && folder.back() == '\\') folder.pop_back();
        // windows stays empty when the alias does not answer, so no path is sent through
        // Sysnative.
        if (!folder.empty() && ::GetFileAttributesA((folder + "\\Sysnative").c_str()) != INVALID_FILE_ATTRIBUTES)
            f.windows = folder;
        return f;
    }();
    return folders;
}

std::string ProductPath(const std::string& text, bool expandable, RegistryView view, PathUse use) {
    // Outside WoW64 or in our own view no native renaming happens; expandable text is still
    // expanded as it stands.
    const bool native = view == RegistryView::Native && IsWow64();
    std::string path = text;
    if (expandable) path = Expanded(native ? WithNativeFolders(text, SystemNativeFolders()) : text);
    if (native && use == PathUse::Open) path = ThroughSysnative(path, SystemNativeFolders().windows);
    return path;
}

BackgroundThreadMode::BackgroundThreadMode() {
    // active_ records whether the mode began, so the destructor ends it only then.
    active_ = ::SetThreadPriority(::GetCurrentThread(), kBackgroundBegin) != FALSE;
}

BackgroundThreadMode::~BackgroundThreadMode() {
    if (active_) ::SetThreadPriority(::GetCurrentThread(), kBackgroundEnd);
}

}  // namespace win
