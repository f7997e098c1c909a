// Registers "KeepmarkWndClass" as kmtray does: a copy of the dialog class,
// global, so that template 102 in the resource module can name it.
#pragma once
#include <windows.h>

#include "external/trayr/trayr_ids.h"

inline bool RegisterTrayWindowClass() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!::GetClassInfoExW(nullptr, L"#32770", &wc)) return false;
    wc.lpszClassName = L"" KM_TRAY_WINDOW_CLASS;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.style |= CS_GLOBALCLASS;
    return ::RegisterClassExW(&wc) != 0;
}
