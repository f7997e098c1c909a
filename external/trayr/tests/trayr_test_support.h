// Helpers shared by the tests that use kmtray's resource module.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "external/trayr/trayr_ids.h"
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

// Writes what the screen shows of a window as NAME.bmp into the folder that
// KM_SHOTS names; nothing without it. For a person to look at, not to assert on.
inline void Screenshot(HWND window, const char* name) {
    const char* dir = std::getenv("KM_SHOTS");
    if (!dir) return;
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    ::GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    win::Bitmap dib(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    win::MemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dib || !dc) return;
    HDC screen = ::GetDC(nullptr);
    {
        win::SelectObjectScope scope(dc.get(), dib.get());
        ::BitBlt(dc.get(), 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    }
    ::ReleaseDC(nullptr, screen);
    ::GdiFlush();
    const DWORD size = ((w * 3 + 3) & ~3) * h;
    const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    const BITMAPFILEHEADER file{0x4D42, offset + size, 0, 0, offset};
    const std::string path = std::string(dir) + "\\" + name + ".bmp";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, f);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f);
        std::fwrite(bits, size, 1, f);
        std::fclose(f);
    }
}
