// Helpers shared by the tests that use kmtray's resource module.
#pragma once
#include <windows.h>

#include <string>

#include "external/trayr/trayr_ids.h"
#include "tests/support/win_test_support.h"
#include "win32/handle.h"

// Registers "KeepmarkWndClass" as kmtray does: a copy of the dialog class,
// global, so that template 102 in the resource module can name it.
inline bool RegisterTrayWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!::GetClassInfoExW(nullptr, L"#32770", &wc)) return false;
    wc.lpszClassName = L"" KM_TRAY_WINDOW_CLASS;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.style |= CS_GLOBALCLASS;
    return ::RegisterClassExW(&wc) != 0;
}

// Leaves what the screen shows of a window as NAME.png in the test output
// folder (KM_TEST_OUTPUT), for a person to look at; never asserted on.
inline void Screenshot(HWND window, const char* name) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const std::string file(name);
    kmtest::SaveScreenshot(window, std::wstring(file.begin(), file.end()));
}
