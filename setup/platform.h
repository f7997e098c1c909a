// Which family of Windows setup runs on. Asked of the system once per
// process; tests may pretend to be the other family to reach the Windows 9x
// branches (WININIT.INI, the narrow calls) on Windows NT.
#pragma once
#include <windows.h>

bool IsWindows9x();
bool IsWindowsNT();

// Tests only: answer as if the platform id were id (VER_PLATFORM_WIN32_WINDOWS
// or VER_PLATFORM_WIN32_NT); 0 asks the system again.
void SetPlatformIdForTesting(DWORD id);
