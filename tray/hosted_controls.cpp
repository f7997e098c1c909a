/*
 * Hosts the three ActiveX controls of kmtray's dialogs through win::ControlHost. create swaps a
 * dialog's placeholder item for the control with the given CLSID. The other methods set properties
 * or call methods by dispatch id, widening narrow strings on the way in and narrowing them on the
 * way out. ScreenBits gives the screen's colour depth, or a depth set for tests, and the header's
 * display checks decide from it. CBtnEnh also passes its control's events to the dialog as
 * ordinary messages.
 */
#include "tray/hosted_controls.h"

#include <olectl.h>

#include "win32/strings.h"

namespace kmtray {

const CLSID kGifreelClsid = {0xC8373FCA, 0xE31B, 0x11D3, {0xA0, 0x8C, 0x00, 0xC0, 0x4F, 0x68, 0xFC, 0x09}};
const CLSID kGraphClsid = {0xC6173BC5, 0x55C5, 0x11D3, {0x80, 0xB8, 0x00, 0x50, 0x04, 0xAD, 0x33, 0xD2}};
const CLSID kBtnEnhClsid = ovbtn::kClsid;

namespace {

// Hands an OLE_COLOR to the control as a long-valued variant.
win::Variant Colour(OLE_COLOR colour) { return win::Variant(static_cast<long>(colour)); }

// Zero means no override, so ScreenBits then asks the screen.
int g_screenBitsForTesting = 0;

}  // namespace

void SetScreenBitsForTesting(int bits) { g_screenBitsForTesting = bits; }

// Depth is bits per pixel times planes, e.g. 8 bits on 1 plane gives 8, which PaletteDisplay
// treats as the palette depth; a nonzero test value answers without touching the screen.
int ScreenBits() {
    if (g_screenBitsForTesting) return g_screenBitsForTesting;
    HDC screen = ::GetDC(nullptr);
    const int bits = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
    ::ReleaseDC(nullptr, screen);
    return bits;
}

HRESULT CGifreel::create(HWND dialog, int itemId) { return host_.createInDialog(dialog, itemId, kGifreelClsid); }

HRESULT CGifreel::addGif(const std::string& file, const std::string& itemData) {
    // Both strings go to dispatch id 4 as wide variants; the ToWide temporaries last to the end of
    // the full expression, so they outlive the call.
    return host_.call(4, {win::Variant(win::ToWide(file).c_str()), win::Variant(win::ToWide(itemData).c_str())});
}

std::string CGifreel::currentItemData() {
    std::wstring data;
    // A failed read of property 1 gives an empty string, the same as an item without data, which
    // the banner's click handler ignores.
    if (FAILED(host_.getString(1, &data))) return std::string();
    return win::ToNarrow(data);
}

HRESULT CGraph::create(HWND dialog, int itemId) { return host_.createInDialog(dialog, itemId, kGraphClsid); }

void CGraph::setColours(bool eightBit, HPALETTE palette) {
    // Only the back colour depends on the palette mode; properties 2 to 4 get fixed colours either
    // way, and property 5 is written only when a palette handle is given.
    host_.putLong(DISPID_BACKCOLOR,
                  static_cast<long>(eightBit ? PaletteColour(51, 102, 153) : PaletteColour(107, 125, 156)));
    host_.putLong(2, static_cast<long>(PaletteColour(165, 176, 192)));
    host_.putLong(3, static_cast<long>(PaletteColour(0, 101, 206)));
    host_.putLong(4, static_cast<long>(PaletteColour(0, 64, 128)));
    if (palette) host_.putLong(5, static_cast<long>(reinterpret_cast<INT_PTR>(palette)));
}

void CGraph::show(bool visible) {
    // SW_SHOWNA shows the graph without activating it, so the dialog keeps the focus; before
    // create has made a window nothing happens.
    if (HWND window = host_.window()) ::ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

HRESULT CBtnEnh::create(HWND dialog, int itemId) {
    // The placeholder's text is read first, while the template item still holds it.
    char text[256] = {};
    ::GetDlgItemTextA(dialog, itemId, text, sizeof text);
    placeholder_ = text;
    const HRESULT hr = host_.createInDialog(dialog, itemId, kBtnEnhClsid);
    if (FAILED(hr)) return hr;
    // The handler captures this, so the CBtnEnh must outlive the control. A click is posted as
    // WM_COMMAND BN_CLICKED carrying the control's window, as a push button would send it. Event 1
    // moves the dialog focus to the control; WM_NEXTDLGCTL with TRUE takes wParam as a handle.
    host_.setEventHandler([this, dialog, itemId](DISPID id, DISPPARAMS&) {
        if (id == DISPID_CLICK)
            ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(itemId, BN_CLICKED),
                           reinterpret_cast<LPARAM>(host_.window()));
        else if (id == 1 && host_.window())
            ::PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(host_.window()), TRUE);
    });
    // An empty placeholder text leaves the control's own caption.
    if (!placeholder_.empty()) setCaption(placeholder_);
    return hr;
}

HRESULT CBtnEnh::setCaption(const std::string& caption) {
    return host_.put(ovbtn::kCaption, win::Variant(win::ToWide(caption).c_str()));
}

void CBtnEnh::setLook(const std::string& caption, OLE_COLOR textColour, IFontDisp* font) {
    const std::wstring wide = win::ToWide(caption);
    // Resets the look first. The caption is then set as a property and passed again to
    // kSetCaptionLook, with textColour for both colour arguments and zeros for the five short
    // ones.
    host_.call(ovbtn::kResetLook);
    host_.put(ovbtn::kCaption, win::Variant(wide.c_str()));
    host_.call(ovbtn::kSetCaptionLook, {win::Variant(wide.c_str()), Colour(textColour), Colour(textColour),
                                        win::Variant(short(0)), win::Variant(short(0)), win::Variant(short(0)),
                                        win::Variant(short(0)), win::Variant(short(0))});
    if (font) {
        win::Variant value;
        // The font is put in the variant by hand as VT_DISPATCH; the AddRef gives the variant a
        // reference of its own besides the caller's.
        value.get()->vt = VT_DISPATCH;
        value.get()->pdispVal = font;
        font->AddRef();
        host_.put(ovbtn::kFont, value);
    }
}

void CBtnEnh::setLowColour(OLE_COLOR face, OLE_COLOR colour0) {
    // Style 2 is set before the colours. The loop sets indices 1, 2 and 0 in that order: index 0
    // gets colour0 and the other two get face.
    host_.put(ovbtn::kStyle, win::Variant(short(2)));
    const short indices[] = {1, 2, 0};
    for (short index : indices)
        host_.call(ovbtn::kSetColor, {win::Variant(index), Colour(index == 0 ? colour0 : face), win::Variant(short(0)),
                        win::Variant(short(0))});
}

}  // namespace kmtray
