// The screen's DPI and pixel lengths scaled to it.
#pragma once
#include <windows.h>

namespace win {

// Pixels per logical inch of the screen (LOGPIXELSX or LOGPIXELSY); 96 when
// the screen cannot be asked.
inline int ScreenPixelsPerInch(int index = LOGPIXELSY) {
    HDC dc = ::GetDC(nullptr);
    const int n = dc ? ::GetDeviceCaps(dc, index) : 0;
    if (dc) ::ReleaseDC(nullptr, dc);
    return n > 0 ? n : 96;
}

// A length drawn in fixed pixels, given as at 96 DPI, at the screen's DPI.
// The programs declare themselves system-DPI aware: Windows then scales
// nothing of theirs, so what they draw in pixels (insets, corners, shadows,
// small images) they scale themselves, as dialog units scale with the font.
inline int ScaledPixels(int pixelsAt96, int dpi = ScreenPixelsPerInch()) { return ::MulDiv(pixelsAt96, dpi, 96); }

}  // namespace win
