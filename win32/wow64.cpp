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

LONG OpenOtherProductKey(HKEY root, const char* path, REGSAM access, RegKey* key) {
    // Outside WoW64 there is one view: one call.
    if (!IsWow64()) return OpenRegKey(root, path, access, RegistryView::Own, key);
    const LONG native = OpenRegKey(root, path, access, RegistryView::Native, key);
    if (native == ERROR_SUCCESS) return native;
    return OpenRegKey(root, path, access, RegistryView::Own, key);
}

BackgroundThreadMode::BackgroundThreadMode() {
    active_ = ::SetThreadPriority(::GetCurrentThread(), kBackgroundBegin) != FALSE;
}

BackgroundThreadMode::~BackgroundThreadMode() {
    if (active_) ::SetThreadPriority(::GetCurrentThread(), kBackgroundEnd);
}

}  // namespace win
