/*
 * Reports the Windows family from the platform id, which GetVersionExA supplies once per process
 * and SetPlatformIdForTesting overrides while it is nonzero.
 */
#include "platform.h"

#include <atomic>

namespace {

std::atomic<DWORD> g_override{0};

DWORD SystemPlatformId() {
    // A function-local static, so the system is asked on first use only.
    static const DWORD id = [] {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;  // the plain record, which every version fills
        // If GetVersionExA fails, the process is treated as Windows NT.
        return ::GetVersionExA(&info) ? info.dwPlatformId : static_cast<DWORD>(VER_PLATFORM_WIN32_NT);
    }();
    return id;
}

DWORD PlatformId() {
    const DWORD forced = g_override.load();
    return forced ? forced : SystemPlatformId();
}

}  // namespace

bool IsWindows9x() { return PlatformId() == VER_PLATFORM_WIN32_WINDOWS; }
bool IsWindowsNT() { return PlatformId() == VER_PLATFORM_WIN32_NT; }
void SetPlatformIdForTesting(DWORD id) { g_override = id; }
