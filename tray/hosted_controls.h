// ActiveX controls of kmtray's dialogs over the layer's container: the
// banner reel, the percentage graph and the enhanced button of the launch
// reminder. Each replaces its placeholder in a dialog template; a button's
// clicks come to its dialog as WM_COMMAND BN_CLICKED, like any push button's.
#pragma once
#include <windows.h>

#include <string>

#include "external/ovbtnctl/btn_enh_ids.h"
#include "win32/control_host.h"

namespace kmtray {

extern const CLSID kGifreelClsid;
extern const CLSID kGraphClsid;
extern const CLSID kBtnEnhClsid;

// Colours for the controls: palette-relative, so 8-bit displays map them
// onto the tray palette.
inline OLE_COLOR PaletteColour(BYTE r, BYTE g, BYTE b) { return PALETTERGB(r, g, b); }

class CGifreel {
public:
    HRESULT create(HWND dialog, int itemId);
    HRESULT setInterval(long interval) { return host_.putLong(3, interval); }
    HRESULT addGif(const std::string& file, const std::string& itemData);
    std::string currentItemData();
    HRESULT setPalette(HPALETTE palette) { return host_.putLong(2, static_cast<long>(reinterpret_cast<INT_PTR>(palette))); }
    HRESULT setBackColor(OLE_COLOR colour) { return host_.putLong(DISPID_BACKCOLOR, static_cast<long>(colour)); }
    win::ControlHost& host() { return host_; }

private:
    win::ControlHost host_;
};

class CGraph {
public:
    HRESULT create(HWND dialog, int itemId);
    HRESULT setPercent(long percent) { return host_.putLong(1, percent); }
    // The tray dialog's colours; the palette on 8-bit displays (nullptr otherwise).
    void setColours(bool eightBit, HPALETTE palette);
    void show(bool visible);
    win::ControlHost& host() { return host_; }

private:
    win::ControlHost host_;
};

class CBtnEnh {
public:
    // Replaces the placeholder; its text is the caption until setUp gives one.
    HRESULT create(HWND dialog, int itemId);
    HRESULT setCaption(const std::string& caption);
    // The status window's look: the control's own look again, caption in
    // textColour on both lines, and font when there is one.
    void setLook(const std::string& caption, OLE_COLOR textColour, IFontDisp* font);
    // Displays of 8 bits or fewer: style 2 with the given colours 1 and 2 and 0.
    void setLowColour(OLE_COLOR face, OLE_COLOR colour0);
    HRESULT click() { return host_.call(ovbtn::kClick); }
    const std::string& placeholderText() const { return placeholder_; }
    win::ControlHost& host() { return host_; }

private:
    win::ControlHost host_;
    std::string placeholder_;
};

// The number of bits per pixel of the screen: what every colour choice of
// kmtray's windows goes by.
int ScreenBits();
// 8 bits per pixel, the one depth with a palette: the tray palette and the
// colours chosen for it (solid dialog brush, white group frames, the graph's
// and the banner's palette).
inline bool PaletteDisplay() { return ScreenBits() == 8; }
// 8 bits or fewer, 16 colours too: the buttons' flat style and the panel in
// the dialog brush. A 16-colour display has no palette and keeps the
// patterned dialog brush of deeper displays.
inline bool LowColourDisplay() { return ScreenBits() <= 8; }
// Tests: a depth to answer instead of the screen's (0: the screen's again).
void SetScreenBitsForTesting(int bits);

}  // namespace kmtray
