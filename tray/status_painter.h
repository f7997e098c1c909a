// The status window's look: the palette of 8-bit displays, the brushes of
// the panel and the dialog, the bold group-caption font, and the painting of
// the window, its control colours and its owner-drawn statics.
#pragma once
#include <windows.h>

#include "win32/handle.h"

namespace kmtray {

// Colours handed to GDI palette-relative, so that 8-bit displays map them
// onto the tray palette.
inline COLORREF PaletteRgb(BYTE r, BYTE g, BYTE b) { return PALETTERGB(r, g, b); }

class CStatusPainter {
public:
    // The fixed 256-colour palette of 8-bit displays.
    static HPALETTE CreateTrayPalette();

    // Brushes (and on 8-bit displays the palette) for a display of
    // screenBits: 8 bits, solid colours on the palette; otherwise the panel
    // bitmaps of the resource module (else plain colours), the panel in the
    // dialog's pattern at 8 bits or fewer.
    void setUpColours(HINSTANCE resources, int screenBits);
    // The bold variant of the dialog's font, for the group captions.
    void makeBoldFont(HWND dialog);

    HPALETTE palette() const { return palette_.get(); }
    // Selects and realises the palette into dc, when there is one.
    void realise(HDC dc) const;

    // WM_PAINT of the dialog: the grey face, the rounded panel (from the
    // banner frame down when the banner shows), the logo's frame.
    void paint(HWND dialog, bool bannerVisible) const;
    // WM_CTLCOLOR*: the brush for control, nullptr for the default.
    HBRUSH controlColour(HWND dialog, HDC dc, HWND control);
    // The owner-drawn statics: the two colour swatches and the group frames.
    void drawOwnerStatic(HWND dialog, const DRAWITEMSTRUCT& item, bool eightBit) const;

private:
    win::Font boldFont_;
    win::Brush panelBrush_;
    win::Brush dialogBrush_;
    win::Brush greyBrush_;
    win::Palette palette_;
};

}  // namespace kmtray
