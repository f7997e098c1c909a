/*
 * Implements a flat push button ActiveX control on top of win::Control. Automation calls reach
 * invokeMember, which routes them to the caption, style, font and enabled members and to the
 * ResetLook, SetCaptionLook, SetColor and DoClick methods. Window messages reach onMessage, which
 * turns keys and the mouse into the hot and pressed states and into click(), the only place that
 * fires the click event, and only while the button is enabled. Drawing goes from onDraw through a
 * memory bitmap to paint, which resolves the stored OLE colours with colour() and ToColorRef. The
 * caption is kept both in caption_ and in the window text, and enabled_ stands for the window's
 * enabled state while no window exists.
 */
#include "btn_enh_ctrl.h"

#include <windowsx.h>

#include "ovbtnctl.h"
#include "win32/bstr.h"
#include "win32/handle.h"

namespace {

// An OLE_COLOR with high byte 0x80 names a system colour, with its index in the low byte.
constexpr OLE_COLOR kSysColour = 0x80000000;
// A COLORREF with high byte 0x02 is palette-relative. Mix and ToColorRef keep this flag.
constexpr COLORREF kPaletteRelative = 0x02000000;

// Blends a toward b by t in each channel, rounding to the nearest value: t = 0 gives a and t = 1
// gives b. Red 200 toward 255 at t = 0.4 gives 200 + 55 * 0.4 + 0.5 = 222.5, stored as 222. Only
// a's palette-relative flag survives.
COLORREF Mix(COLORREF a, COLORREF b, double t) {
    auto channel = [t](int x, int y) { return static_cast<BYTE>(x + (y - x) * t + 0.5); };
    return (a & kPaletteRelative) | RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
                                        channel(GetBValue(a), GetBValue(b)));
}

// OLE_COLOR to a GDI colour; palette-relative values stay palette-relative,
// so that an 8-bit display maps them onto the container's palette.
COLORREF ToColorRef(OLE_COLOR c) {
    // For example, kSysColour | COLOR_BTNFACE becomes the current button face colour.
    if ((c & 0xFF000000) == kSysColour) return ::GetSysColor(static_cast<int>(c & 0xFF));
    if ((c & 0xFF000000) == 0 || (c & 0xFF000000) == kPaletteRelative) return c;
    COLORREF out = 0;
    // Any other high byte goes to OleTranslateColor without a palette. If that fails, only the RGB
    // bytes are kept.
    return SUCCEEDED(::OleTranslateColor(c, nullptr, &out)) ? out : (c & 0x00FFFFFF);
}

// Tells whether the mouse position in lp, in client coordinates, lies on the button. GET_X_LPARAM
// keeps the sign, so a drag to (-20, -20) counts as outside. PtInRect excludes the right and
// bottom edges.
bool PointInClient(HWND hwnd, LPARAM lp) {
    RECT client;
    ::GetClientRect(hwnd, &client);
    const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    return ::PtInRect(&client, p) != FALSE;
}

}  // namespace

// module.cpp maps this id in kClasses to the empty property page.
const CLSID CLSID_BtnEnhPropPage = {0x87B48554, 0x2B44, 0x11D4, {0x81, 0x3B, 0x00, 0x50, 0x04, 0xAD, 0x33, 0xD2}};

// The control's class data: its class, dispatch and event interface ids, type library, property
// page and misc status. OLEMISC_ACTSLIKEBUTTON tells the container the control is a button, and
// module.cpp passes these flags on for registration.
const win::ControlClass CBtnEnhCtrl::kClass = {
    &CLSID_BtnEnh, &DIID__DBtnEnh, &DIID__DBtnEnhEvents, &LIBID_OVBTNCTLLib, 1, 0, &CLSID_BtnEnhPropPage,
    OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
        OLEMISC_RECOMPOSEONRESIZE | OLEMISC_ACTSLIKEBUTTON};

// resetLook gives colours_ its first values, since the array has no initialiser of its own.
CBtnEnhCtrl::CBtnEnhCtrl(IUnknown* outer) : win::Control(outer, kClass) { resetLook(); }

HRESULT CBtnEnhCtrl::create(IUnknown* outer, REFIID iid, void** out) {
    return win::CreateComObject<CBtnEnhCtrl>(outer, iid, out);
}

// Only the colours, style, alignment and caption offsets go back to their defaults; the caption
// and font stay. Clearing hotFaceSet_ lets colour() derive the face under the pointer again.
void CBtnEnhCtrl::resetLook() {
    colours_[kFrame] = kSysColour | COLOR_BTNSHADOW;
    colours_[kText] = kSysColour | COLOR_BTNTEXT;
    colours_[kHotText] = kSysColour | COLOR_BTNTEXT;
    colours_[kFace] = kSysColour | COLOR_BTNFACE;
    colours_[kHotFace] = kSysColour | COLOR_BTNFACE;
    hotFaceSet_ = false;
    style_ = 0;
    align_ = offsetX_ = offsetY_ = 0;
}

// With the default face at, say, RGB(230, 230, 230), the derived face under the pointer is 230 +
// 25 * 0.4 + 0.5, so RGB(240, 240, 240).
COLORREF CBtnEnhCtrl::colour(int index) const {
    // Unless set, the face under the pointer is the face, lightened.
    if (index == kHotFace && !hotFaceSet_) return Mix(ToColorRef(colours_[kFace]), RGB(255, 255, 255), 0.4);
    return ToColorRef(colours_[index]);
}

// With a window, its enabled state decides, so a dialog's EnableWindow counts. Before the window
// exists, enabled_ holds the value set through automation.
bool CBtnEnhCtrl::enabled() const { return hwnd() ? ::IsWindowEnabled(hwnd()) != FALSE : enabled_; }

void CBtnEnhCtrl::click() {
    // Every click path ends here: the DoClick method, BM_CLICK, Enter, Space and the mouse. A
    // disabled button therefore fires nothing.
    if (enabled()) fire(DISPID_CLICK);
}

void CBtnEnhCtrl::setPressed(bool pressed) {
    // Repaints only on a real change, so repeated mouse moves while held do not invalidate each
    // time.
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    invalidate();
}

// Applies state set before the window existed. EnableWindow carries over enabled_ in the same way
// as the caption.
void CBtnEnhCtrl::onWindowCreated() {
    // The window text is the caption: the dialog manager finds the mnemonic
    // there, and other programs can read it.
    ::SetWindowTextW(hwnd(), caption_.c_str());
    ::EnableWindow(hwnd(), enabled_);
}

HRESULT CBtnEnhCtrl::invokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    switch (id) {
        case DISPID_CAPTION:
            return captionProperty(flags, params, result);
        // Style is read back as a VT_I2 short. Writes go through longProperty, which reports
        // through changed whether style_ took a new value, and only then is the button repainted.
        case kStyle: {
            if (isGet(flags) && !isPut(flags)) {
                // A get with arguments is refused. A get with no result pointer succeeds and does
                // nothing.
                if (params->cArgs) return DISP_E_BADPARAMCOUNT;
                if (!result) return S_OK;
                ::VariantClear(result);
                result->vt = VT_I2;
                result->iVal = static_cast<SHORT>(style_);
                return S_OK;
            }
            bool changed = false;
            const HRESULT hr = longProperty(flags, params, result, style_, &changed);
            if (changed) invalidate();
            return hr;
        }
        case kFont:
            return fontProperty(flags, params, result);
        case DISPID_ENABLED: {
            // The value is seeded with the current state, so a get returns it and a put can be
            // compared with it. VARIANT_TRUE is -1 as a long.
            long value = enabled() ? VARIANT_TRUE : VARIANT_FALSE;
            bool changed = false;
            const HRESULT hr = longProperty(flags, params, result, value, &changed);
            if (FAILED(hr)) return hr;
            // After a put, any non-zero value enables. EnableWindow sends WM_ENABLE when the state
            // changes, which sets enabled_ once more.
            if (changed) {
                enabled_ = value != 0;
                if (hwnd()) ::EnableWindow(hwnd(), enabled_);
            } else if (result && result->vt == VT_I4) {
                result->vt = VT_BOOL;
                result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
            }
            return S_OK;
        }
        case kResetLook:
            if (params->cArgs) return DISP_E_BADPARAMCOUNT;
            resetLook();
            invalidate();
            return S_OK;
        case kSetCaptionLook: {
            // Exactly eight arguments are required, but only the first six are read: caption, text
            // colour, text colour under the pointer, alignment, and the x and y offsets. Nothing
            // is stored until all six convert, so a failure in any of them leaves every member
            // unchanged.
            if (params->cArgs != 8) return DISP_E_BADPARAMCOUNT;
            win::Bstr text;
            long text1, text2, align, x, y;
            HRESULT hr = argString(params, 0, &text);
            if (SUCCEEDED(hr)) hr = argLong(params, 1, &text1);
            if (SUCCEEDED(hr)) hr = argLong(params, 2, &text2);
            if (SUCCEEDED(hr)) hr = argLong(params, 3, &align);
            if (SUCCEEDED(hr)) hr = argLong(params, 4, &x);
            if (SUCCEEDED(hr)) hr = argLong(params, 5, &y);
            if (FAILED(hr)) return hr;
            colours_[kText] = static_cast<OLE_COLOR>(text1);
            colours_[kHotText] = static_cast<OLE_COLOR>(text2);
            // Alignment 1 is left, 2 is right and anything else is centred, as paint reads it. The
            // offsets move the caption rectangle in pixels.
            align_ = align;
            offsetX_ = x;
            offsetY_ = y;
            caption_ = text.str();
            if (hwnd()) ::SetWindowTextW(hwnd(), caption_.c_str());
            setModified();
            invalidate();
            return S_OK;
        }
        case kSetColor: {
            if (params->cArgs != 4) return DISP_E_BADPARAMCOUNT;
            long index, value;
            HRESULT hr = argLong(params, 0, &index);
            if (SUCCEEDED(hr)) hr = argLong(params, 1, &value);
            if (FAILED(hr)) return hr;
            // Valid numbers are 0 to 4, kFrame to kHotFace. Number 5 fails with E_INVALIDARG and
            // nothing changes.
            if (index < 0 || index >= kColourCount) return E_INVALIDARG;
            colours_[index] = static_cast<OLE_COLOR>(value);
            // Once set, the face under the pointer is used as given until resetLook.
            if (index == kHotFace) hotFaceSet_ = true;
            setModified();
            invalidate();
            return S_OK;
        }
        case DISPID_DOCLICK:
            if (params->cArgs) return DISP_E_BADPARAMCOUNT;
            click();
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT CBtnEnhCtrl::captionProperty(WORD flags, DISPPARAMS* params, VARIANT* result) {
    // A put is checked before a get, so flags carrying both are treated as a put.
    if (isPut(flags)) {
        win::Bstr text;
        const HRESULT hr = argString(params, 0, &text);
        if (FAILED(hr)) return hr;
        caption_ = text.str();
        if (hwnd()) ::SetWindowTextW(hwnd(), caption_.c_str());
        setModified();
        invalidate();
        return S_OK;
    }
    if (isGet(flags)) return params->cArgs ? DISP_E_BADPARAMCOUNT : returnString(result, caption_);
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CBtnEnhCtrl::fontProperty(WORD flags, DISPPARAMS* params, VARIANT* result) {
    if (isPut(flags)) {
        if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        const VARIANT& arg = params->rgvarg[0];
        IUnknown* given = nullptr;
        // The font may come as an IDispatch or an IUnknown. VT_EMPTY and VT_NULL, like a null
        // pointer, clear the set font; any other type, a string for instance, is a type mismatch,
        // and so is an object without IFont.
        if (arg.vt == VT_DISPATCH) given = arg.pdispVal;
        else if (arg.vt == VT_UNKNOWN) given = arg.punkVal;
        else if (arg.vt != VT_EMPTY && arg.vt != VT_NULL) return DISP_E_TYPEMISMATCH;
        if (!given) {
            font_.reset();  // back to the container's font
        } else {
            win::ComPtr<IFont> font;
            if (FAILED(given->QueryInterface(IID_IFont, font.putVoid()))) return DISP_E_TYPEMISMATCH;
            // A copy of its own: later changes to the caller's object do not reach it.
            win::ComPtr<IFont> copy;
            const HRESULT hr = font->Clone(copy.put());
            if (FAILED(hr)) return hr;
            font_ = copy;
        }
        setModified();
        invalidate();
        return S_OK;
    }
    if (isGet(flags)) {
        if (params->cArgs) return DISP_E_BADPARAMCOUNT;
        if (!result) return S_OK;
        ::VariantClear(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = nullptr;
        // With no font set, the result is a VT_DISPATCH holding null. Otherwise it is the
        // control's own copy, not the object the caller passed.
        if (font_) font_->QueryInterface(IID_IFontDisp, reinterpret_cast<void**>(&result->pdispVal));
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

// keep takes a reference to the IFont that owns the returned HFONT, so the handle stays valid
// while the caller has it selected.
HFONT CBtnEnhCtrl::captionFont(win::ComPtr<IFont>* keep) const {
    *keep = font_;
    if (!*keep) {
        // The container's ambient font.
        win::ComPtr<IOleClientSite> site;
        win::ComPtr<IDispatch> ambient;
        // GetClientSite is not const, hence the cast. Without a site, or when the ambient font is
        // anything but a dispatch pointer, keep stays empty and the stock GUI font is used.
        const_cast<CBtnEnhCtrl*>(this)->GetClientSite(site.put());
        win::Variant v;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        if (site && SUCCEEDED(site.queryInterface(IID_IDispatch, &ambient)) &&
            SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_FONT, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                      v.put(), nullptr, nullptr)) &&
            v.type() == VT_DISPATCH && v.get()->pdispVal)
            v.get()->pdispVal->QueryInterface(IID_IFont, keep->putVoid());
    }
    HFONT font = nullptr;
    if (*keep && SUCCEEDED((*keep)->get_hFont(&font)) && font) return font;
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

void CBtnEnhCtrl::onDraw(HDC target, const RECT& bounds) {
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    if (width <= 0 || height <= 0) return;
    // Drawn in memory and copied once, so that the button never flickers.
    win::MemoryDc memory(::CreateCompatibleDC(target));
    win::Bitmap bitmap(memory ? ::CreateCompatibleBitmap(target, width, height) : nullptr);
    // If the memory DC or bitmap cannot be made, the button draws straight onto the target
    // instead.
    if (!bitmap) {
        paint(target, bounds);
        return;
    }
    win::SelectObjectScope scope(memory.get(), bitmap.get());
    // paint works in the bitmap's own coordinates from (0, 0). BitBlt then puts the result at the
    // top left corner of bounds.
    paint(memory.get(), RECT{0, 0, width, height});
    ::BitBlt(target, bounds.left, bounds.top, width, height, memory.get(), 0, 0, SRCCOPY);
}

HBRUSH CBtnEnhCtrl::containerBrush(HDC dc, const RECT& r) const {
    HWND window = hwnd();
    HWND parent = window ? ::GetParent(window) : nullptr;
    // With no window or no parent there is no container brush, and paint falls back to BackColor.
    if (!parent) return nullptr;
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        ::SendMessageW(parent, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
    // For a button at (100, 40) in its parent, drawn at r.left = r.top = 0, the brush origin below
    // becomes (-100, -40), where the parent's own origin lies.
    if (!brush) return nullptr;
    // A pattern lines up with the parent's own painting around the button.
    POINT origin{0, 0};
    ::MapWindowPoints(window, parent, &origin, 1);
    ::SetBrushOrgEx(dc, r.left - origin.x, r.top - origin.y, nullptr);
    return brush;
}

void CBtnEnhCtrl::paint(HDC dc, const RECT& r) {
    const bool on = enabled();
    // Being pressed also counts as being under the pointer. A disabled button is never hot or
    // down, whatever the flags hold.
    const bool hot = on && (hot_ || pressed_);
    const bool down = on && pressed_;
    // Style 2 stands on the container's background: the brush its parent gives
    // its controls, BackColor when there is none.
    HBRUSH surround = style_ == 2 ? containerBrush(dc, r) : nullptr;
    // A solid container brush replaces BackColor as the colour of the surround and, in style 2, of
    // the face.
    COLORREF back = ToColorRef(backColor());
    LOGBRUSH solid{};
    if (surround && ::GetObjectW(surround, sizeof solid, &solid) == sizeof solid && solid.lbStyle == BS_SOLID)
        back = solid.lbColor;
    // Pressed, the face is darkened 15 percent toward black: green 190 becomes 190 - 28.5 + 0.5,
    // so 162.
    COLORREF face = style_ == 2 ? back : colour(hot ? kHotFace : kFace);
    if (down) face = Mix(face, RGB(0, 0, 0), 0.15);
    COLORREF frame = colour(kFrame);
    COLORREF text = colour(hot ? kHotText : kText);
    // Disabled, text and frame are blended toward the face. Text RGB(0, 0, 200) on face RGB(230,
    // 230, 230) becomes RGB(127, 127, 217), so the set text colour no longer appears.
    if (!on) {
        text = Mix(text, face, 0.55);
        frame = Mix(frame, face, 0.5);
    }

    // A brush is made only when there is no container brush. The container's brush belongs to the
    // parent and is not deleted here.
    win::Brush backBrush(surround ? nullptr : ::CreateSolidBrush(back));
    ::FillRect(dc, &r, surround ? surround : backBrush.get());
    // Style 1 shows its frame only when hot or focused; the other styles always show it.
    const bool framed = style_ != 1 || hot || (hwnd() && ::GetFocus() == hwnd());
    win::Brush faceBrush(::CreateSolidBrush(face));
    win::Pen framePen(::CreatePen(PS_SOLID, 1, frame));
    {
        // With a null pen, GDI fills one pixel short on the right and bottom, which the extra
        // pixel passed to RoundRect makes up.
        win::SelectObjectScope pen(dc, framed ? framePen.get() : ::GetStockObject(NULL_PEN));
        // In style 2 the shape is filled with the container brush so it matches the surround,
        // except while pressed, when the darkened face shows.
        win::SelectObjectScope brush(dc, surround && !down ? surround : faceBrush.get());
        ::RoundRect(dc, r.left, r.top, r.right + (framed ? 0 : 1), r.bottom + (framed ? 0 : 1), 5, 5);
    }

    win::ComPtr<IFont> keep;
    // This scope is declared after keep, so the font is deselected before keep releases the font
    // object.
    win::SelectObjectScope font(dc, captionFont(&keep));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, text);
    // The caption sits 4 pixels in from the sides and 2 from the top and bottom. It is moved by
    // the offsets, and by one more pixel right and down while pressed.
    RECT textRect = r;
    ::InflateRect(&textRect, -4, -2);
    ::OffsetRect(&textRect, offsetX_ + (down ? 1 : 0), offsetY_ + (down ? 1 : 0));
    const UINT horizontal = align_ == 1 ? DT_LEFT : align_ == 2 ? DT_RIGHT : DT_CENTER;
    ::DrawTextW(dc, caption_.c_str(), static_cast<int>(caption_.size()), &textRect,
                horizontal | DT_VCENTER | DT_SINGLELINE);

    // The focus rectangle is drawn 3 pixels inside the edge, in fixed black and white rather than
    // the caption colour.
    if (hwnd() && ::GetFocus() == hwnd()) {
        RECT focus = r;
        ::InflateRect(&focus, -3, -3);
        ::SetTextColor(dc, RGB(0, 0, 0));
        ::SetBkColor(dc, RGB(255, 255, 255));
        ::DrawFocusRect(dc, &focus);
    }
}

bool CBtnEnhCtrl::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    HWND window = hwnd();
    *result = 0;
    switch (msg) {
        case WM_GETDLGCODE: {
            // A button for the dialog manager (mnemonics arrive as BM_CLICK);
            // Enter is ours while we have the focus.
            const MSG* m = reinterpret_cast<const MSG*>(lp);
            *result = DLGC_BUTTON;
            // lp may be null when only the code is asked for; then just DLGC_BUTTON is returned.
            if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN) *result |= DLGC_WANTMESSAGE;
            return true;
        }
        case BM_CLICK:
            click();
            return true;
        case WM_KEYDOWN:
            // Bit 30 of lp is set on auto-repeat, so only the first key-down of a held Space
            // presses the button.
            if (wp == VK_SPACE && !(lp & 0x40000000) && enabled()) {
                spaceDown_ = true;
                setPressed(true);
            } else if (wp == VK_RETURN) {
                click();
            }
            return true;
        case WM_KEYUP:
            // Only a key-up that ends a press counted above clicks. A Space released after the
            // press was cancelled does nothing.
            if (wp == VK_SPACE && spaceDown_) {
                spaceDown_ = false;
                setPressed(false);
                click();
            }
            return true;
        case WM_CHAR:
            return true;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (!enabled()) return true;
            // A button without the focus fires the WantFocus event first, so the container can
            // move the focus itself.
            if (::GetFocus() != window) {
                fire(kWantFocus);
                // A container that does not answer still gets a button that
                // takes the focus when pressed.
                if (::IsWindow(window) && ::GetFocus() != window) ::SetFocus(window);
            }
            // The event handler may have destroyed the window; then the press stops here.
            if (!::IsWindow(window)) return true;
            mouseDown_ = true;
            ::SetCapture(window);
            setPressed(true);
            return true;
        case WM_MOUSEMOVE:
            // The first move onto an enabled button makes it hot and asks, through
            // TrackMouseEvent, for the WM_MOUSELEAVE that ends that state.
            if (!hot_ && enabled()) {
                hot_ = true;
                TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                ::TrackMouseEvent(&track);
                invalidate();
            }
            // While the button is held, the pressed look follows the pointer: it shows released
            // off the button and pressed again back on it.
            if (mouseDown_) setPressed(PointInClient(window, lp));
            return true;
        case WM_MOUSELEAVE:
            hot_ = false;
            invalidate();
            return true;
        case WM_LBUTTONUP:
            if (mouseDown_) {
                const bool inside = PointInClient(window, lp);
                // mouseDown_ is cleared before ReleaseCapture, so the WM_CAPTURECHANGED that call
                // sends finds no press to cancel.
                mouseDown_ = false;
                setPressed(false);
                ::ReleaseCapture();
                if (inside) click();
            }
            return true;
        case WM_CAPTURECHANGED:
            // Capture taken away by another window cancels the press without a click.
            if (mouseDown_) {
                mouseDown_ = false;
                setPressed(false);
            }
            return true;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Losing the focus while Space is held cancels that press. Both focus messages
            // repaint, for the focus rectangle.
            if (msg == WM_KILLFOCUS && spaceDown_) {
                spaceDown_ = false;
                setPressed(false);
            }
            invalidate();
            return false;  // the base tells the site
        case WM_ENABLE:
            // Keeps enabled_ in step when the dialog calls EnableWindow itself. Disabling clears
            // every press and the hot state, so no later key-up or button-up clicks.
            enabled_ = wp != 0;
            if (!enabled_) {
                spaceDown_ = mouseDown_ = hot_ = false;
                setPressed(false);
            }
            invalidate();
            return true;
        case WM_SETTEXT:
            // The caption follows any SetWindowText, including the ones this control makes. A null
            // text becomes empty.
            caption_ = lp ? reinterpret_cast<const wchar_t*>(lp) : L"";
            invalidate();
            return false;  // the window keeps the text too
        default:
            return false;
    }
}
