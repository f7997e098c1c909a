/*
 * Implements CStatusPainter's drawing. setUpColours and makeBoldFont create the GDI objects that
 * paint, controlColour and drawOwnerStatic then use. Each painting path first realises the palette
 * when there is one, so PaletteRgb colours map onto it on 8-bit displays. Lasting objects live in
 * win:: wrappers and are freed when replaced or on destruction; per-call brushes and pens are
 * freed at the end of their scope. Offsets and corners go through win::ScaledPixels.
 */
#include "tray/status_painter.h"

#include <string>
#include <vector>

#include "external/trayr/trayr_ids.h"
#include "tray/core/tray_core.h"
#include "win32/dpi.h"
#include "win32/strings.h"
#include "win32/ui_text.h"

namespace kmtray {

namespace {

void FillRounded(HDC dc, const RECT& r, HBRUSH brush, int corner) {
    // The scopes restore the previous pen and brush on exit; the null pen fills the shape without
    // an outline.
    win::SelectObjectScope pen(dc, ::GetStockObject(NULL_PEN));
    win::SelectObjectScope fill(dc, brush);
    ::RoundRect(dc, r.left, r.top, r.right, r.bottom, corner, corner);
}

// A rounded panel with its three-step shadow, in pixels scaled to the DPI.
void Panel(HDC dc, const RECT& r, HBRUSH face, int dpi) {
    // The shadows are drawn from farthest and lightest (offset 4, grey 150) to nearest and darkest
    // (offset 2, grey 100), each overlapping the last, and the face is drawn over them.
    const struct {
        int offset;
        BYTE grey;
    } shadows[] = {{4, 150}, {3, 125}, {2, 100}};
    const int corner = win::ScaledPixels(20, dpi);
    for (const auto& s : shadows) {
        win::Brush brush(::CreateSolidBrush(PaletteRgb(s.grey, s.grey, s.grey)));
        RECT shadow = r;
        ::OffsetRect(&shadow, win::ScaledPixels(s.offset, dpi), win::ScaledPixels(s.offset, dpi));
        FillRounded(dc, shadow, brush.get(), corner);
    }
    ::SetBrushOrgEx(dc, 0, 0, nullptr);
    FillRounded(dc, r, face, corner);
}

RECT ChildRect(HWND dialog, HWND child) {
    RECT r = {};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

HPALETTE CStatusPainter::CreateTrayPalette() {
    // LOGPALETTE already holds one entry, so 255 more give the 256 that palNumEntries declares.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 256;
    PALETTEENTRY system[20] = {};
    ::GetPaletteEntries(static_cast<HPALETTE>(::GetStockObject(DEFAULT_PALETTE)), 0, 20, system);
    // The default palette's first ten colours go to slots 0 to 9 and its last ten to slots 246 to
    // 255, with their flags cleared.
    for (int i = 0; i < 10; ++i) {
        logical->palPalEntry[i] = system[i];
        logical->palPalEntry[246 + i] = system[10 + i];
        logical->palPalEntry[i].peFlags = logical->palPalEntry[246 + i].peFlags = 0;
    }
    // The tray's own colours fill slots from 10 upward with PC_NOCOLLAPSE, so each keeps its own
    // entry instead of being matched to an existing one.
    const auto colours = kmtray::NoCollapseColours();
    for (size_t i = 0; i < colours.size(); ++i) {
        PALETTEENTRY& e = logical->palPalEntry[10 + i];
        e.peRed = GetRValue(colours[i]);
        e.peGreen = GetGValue(colours[i]);
        e.peBlue = GetBValue(colours[i]);
        e.peFlags = PC_NOCOLLAPSE;
    }
    return ::CreatePalette(logical);
}

void CStatusPainter::setUpColours(HINSTANCE resources, int screenBits) {
    // At 8 bits the palette and the panel brush are made only once, while the dialog brush is
    // rebuilt on every call.
    if (screenBits == 8) {
        if (!palette_) palette_.reset(CreateTrayPalette());
        dialogBrush_.reset(::CreateSolidBrush(PaletteRgb(51, 102, 153)));
        if (!panelBrush_) panelBrush_.reset(::CreateSolidBrush(PaletteRgb(51, 102, 153)));
        return;
    }
    HBITMAP pattern = ::LoadBitmapA(resources, MAKEINTRESOURCEA(IDB_PANEL_LOW));
    // The bitmap is deleted once the pattern brush exists; a missing bitmap falls back to a solid
    // colour.
    dialogBrush_.reset(pattern ? ::CreatePatternBrush(pattern) : ::CreateSolidBrush(RGB(107, 125, 156)));
    if (pattern) ::DeleteObject(pattern);
    if (!panelBrush_) {
        // Since 8 bits returned above, screenBits <= 8 here only catches displays below 8 bits,
        // which get the low-colour panel bitmap.
        HBITMAP panel = ::LoadBitmapA(resources, MAKEINTRESOURCEA(screenBits <= 8 ? IDB_PANEL_LOW : IDB_PANEL));
        panelBrush_.reset(panel ? ::CreatePatternBrush(panel) : ::CreateSolidBrush(RGB(107, 125, 156)));
        if (panel) ::DeleteObject(panel);
    }
}

void CStatusPainter::makeBoldFont(HWND dialog) {
    // Replacing boldFont_ frees any earlier bold font, so calling this again after the dialog's
    // font changes does not leak.
    boldFont_.reset(win::FontWithWeight(reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)), FW_BOLD));
}

void CStatusPainter::realise(HDC dc) const {
    if (!palette_) return;
    ::SelectPalette(dc, palette_.get(), FALSE);
    ::RealizePalette(dc);
}

void CStatusPainter::paint(HWND dialog, bool bannerVisible) const {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(dialog, &ps);
    realise(dc);
    RECT client;
    ::GetClientRect(dialog, &client);
    // The same grey as the logo's brush in controlColour, so the logo control blends with this
    // face.
    win::Brush background(::CreateSolidBrush(PaletteRgb(192, 192, 192)));
    ::FillRect(dc, &client, background.get());

    int top = client.top;
    HWND frame = ::GetDlgItem(dialog, IDC_BANNER_FRAME);
    // With the banner showing, the panel starts at the banner frame's top in client coordinates;
    // otherwise it starts at the client top.
    if (bannerVisible && frame) top = ChildRect(dialog, frame).top;
    const int dpi = win::ScreenPixelsPerInch();
    const auto px = [dpi](int n) { return win::ScaledPixels(n, dpi); };
    if (panelBrush_) {
        // Inset 7 pixels from the sides and bottom and 5 from the top, each scaled to the DPI; it
        // is skipped when setUpColours made no panel brush.
        RECT panel = {client.left + px(7), top + px(5), client.right - px(7), client.bottom - px(7)};
        Panel(dc, panel, panelBrush_.get(), dpi);
    }
    // The logo gets its own grey panel, 5 scaled pixels larger on every side, drawn over the big
    // panel.
    if (HWND logo = ::GetDlgItem(dialog, IDC_OEM_LOGO)) {
        RECT r = ChildRect(dialog, logo);
        ::InflateRect(&r, px(5), px(5));
        Panel(dc, r, background.get(), dpi);
    }
    ::EndPaint(dialog, &ps);
}

HBRUSH CStatusPainter::controlColour(HWND dialog, HDC dc, HWND control) {
    const int id = ::GetDlgCtrlID(control);
    // The animation gets the system window colour; the logo gets the cached grey that matches
    // paint's face; the protected swatch gets the default, since it is owner-drawn.
    if (id == IDC_SCAN_ANIMATION) {
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return ::GetSysColorBrush(COLOR_WINDOW);
    }
    if (id == IDC_OEM_LOGO) {
        if (!greyBrush_) greyBrush_.reset(::CreateSolidBrush(PaletteRgb(192, 192, 192)));
        ::SetBkColor(dc, PaletteRgb(192, 192, 192));
        return greyBrush_.get();
    }
    if (id == IDC_SWATCH_PROTECTED) return nullptr;
    // All other controls draw white text transparently over the dialog brush, and the result is
    // nullptr when no dialog brush was made.
    realise(dc);
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(255, 255, 255));
    if (dialogBrush_) {
        // The pattern lines up with the panel behind the control.
        POINT origin = {0, 0};
        ::MapWindowPoints(dialog, control, &origin, 1);
        ::SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
    }
    return dialogBrush_.get();
}

void CStatusPainter::drawOwnerStatic(HWND dialog, const DRAWITEMSTRUCT& item, bool eightBit) const {
    HDC dc = item.hDC;
    realise(dc);
    // The two swatches are plain filled rectangles with no frame or text.
    if (item.CtlID == IDC_SWATCH_PROTECTED || item.CtlID == IDC_SWATCH_UNPROTECTED) {
        win::Brush brush(::CreateSolidBrush(item.CtlID == IDC_SWATCH_PROTECTED ? PaletteRgb(165, 176, 192)
                                                                               : PaletteRgb(0, 101, 206)));
        ::FillRect(dc, &item.rcItem, brush.get());
        return;
    }
    // A group frame: a rounded outline lowered by half a text height, with
    // its caption on an opaque band.
    HFONT font = boldFont_ ? boldFont_.get() : reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0));
    win::SelectObjectScope selectFont(dc, font);
    TEXTMETRICW metrics = {};
    ::GetTextMetricsW(dc, &metrics);
    RECT frame = item.rcItem;
    // The outline starts half a text height down so that the caption, drawn at y 0, sits across
    // the top line.
    frame.top += metrics.tmHeight / 2;
    // The face behind the frame is the panel: fill the control with it first.
    if (dialogBrush_) {
        POINT origin = {0, 0};
        ::MapWindowPoints(dialog, item.hwndItem, &origin, 1);
        ::SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
        ::FillRect(dc, &item.rcItem, dialogBrush_.get());
    }
    // White on 8-bit displays, otherwise a light blue.
    win::Pen pen(::CreatePen(PS_SOLID, 1, eightBit ? RGB(255, 255, 255) : PaletteRgb(144, 171, 208)));
    {
        win::SelectObjectScope selectPen(dc, pen.get());
        win::SelectObjectScope hollow(dc, ::GetStockObject(NULL_BRUSH));
        const int corner = win::ScaledPixels(5);
        ::RoundRect(dc, frame.left, frame.top, frame.right, frame.bottom, corner, corner);
    }
    const std::string caption = win::WindowText(item.hwndItem);
    if (!caption.empty()) {
        // The padding spaces keep the opaque band clear of the outline on both sides; the band
        // uses each mode's dialog colour.
        const std::wstring text = L" " + win::Utf8ToWide(caption) + L" ";
        ::SetBkMode(dc, OPAQUE);
        ::SetBkColor(dc, eightBit ? PaletteRgb(51, 102, 153) : PaletteRgb(107, 125, 156));
        ::SetTextColor(dc, PaletteRgb(255, 255, 128));
        ::TextOutW(dc, win::ScaledPixels(7), 0, text.c_str(), static_cast<int>(text.size()));
    }
}

}  // namespace kmtray
