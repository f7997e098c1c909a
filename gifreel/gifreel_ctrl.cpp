/*
 * Implements the banner control that rotates queued GIF banners and animates each one frame by
 * frame. addGif queues file and item-data pairs; switchTo loads one and resets its animation.
 * composeFrame draws a single frame and arms TIMER_FRAME from that frame's delay. TIMER_ROTATE
 * moves to the next banner only once cycleComplete_ shows that the running animation finished.
 * Hovering over the image pauses rotation, and leaving restarts it through a one-shot TIMER_RESUME
 * that fires after the remaining part of the interval. Mouse presses, Enter and Space fire click
 * events, and focus changes redraw a coloured frame around the image.
 */
#include "gifreel_ctrl.h"

#include <olectl.h>
#include <windowsx.h>

#include <ctime>

#include "gifreel.h"
#include "gifreel/core/banner_timing.h"
#include "resource.h"
#include "win32/com_module.h"
#include "win32/dialog.h"
#include "win32/handle.h"

// Class identifier of the property page, handed to the control class description below.
const CLSID CLSID_GifreelPropPage = {0xC8373FCB, 0xE31B, 0x11D3, {0xA0, 0x8C, 0x00, 0xC0, 0x4F, 0x68, 0xFC, 0x09}};

namespace {

// COLORREF is laid out as 0x00BBGGRR, so this is pure red.
constexpr COLORREF kFocusColour = 0x000000FF;

std::int64_t Now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The palette property is kept as a long and widened through LONG_PTR before it is treated as a
// handle.
HPALETTE PaletteOf(long handle) { return reinterpret_cast<HPALETTE>(static_cast<LONG_PTR>(handle)); }

// Bit 1 is Shift, bit 2 Ctrl, bit 4 Alt; GetKeyState is negative while a key is down. Example:
// Shift with Ctrl gives 3.
short ShiftState() {
    return static_cast<short>(((::GetKeyState(VK_SHIFT) < 0) ? 1 : 0) | ((::GetKeyState(VK_CONTROL) < 0) ? 2 : 0) |
                              ((::GetKeyState(VK_MENU) < 0) ? 4 : 0));
}

// Selects the palette into a context for a scope when there is one to select.
class PaletteScope {
public:
    // With no palette nothing is selected, so the destructor has nothing to restore.
    PaletteScope(HDC dc, HPALETTE palette) : dc_(dc) {
        if (palette) {
            old_ = ::SelectPalette(dc, palette, FALSE);
            ::RealizePalette(dc);
            active_ = true;
        }
    }
    ~PaletteScope() {
        if (active_) ::SelectPalette(dc_, old_, FALSE);
    }
    // Copies are refused so that the old palette is put back exactly once.
    PaletteScope(const PaletteScope&) = delete;
    PaletteScope& operator=(const PaletteScope&) = delete;

private:
    HDC dc_;
    HPALETTE old_ = nullptr;
    bool active_ = false;
};

}  // namespace

const win::ControlClass CGifreelCtrl::kClass = {
    &CLSID_Gifreel, &DIID__DGifreel, &DIID__DGifreelEvents, &LIBID_GIFREELLib, 1, 0, &CLSID_GifreelPropPage,
    OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
        OLEMISC_RECOMPOSEONRESIZE};

CGifreelCtrl::CGifreelCtrl(IUnknown* outer) : win::Control(outer, kClass) {}

HRESULT CGifreelCtrl::create(IUnknown* outer, REFIID iid, void** out) {
    return win::CreateComObject<CGifreelCtrl>(outer, iid, out);
}

HRESULT CGifreelCtrl::invokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
    switch (id) {
        case 1:
            // The item-data property: a put replaces the current banner's data until the next
            // banner switch overwrites it.
            if (isPut(flags)) {
                win::Bstr value;
                const HRESULT hr = argString(params, 0, &value);
                if (FAILED(hr)) return hr;
                currentItemData_ = value.str();  // until the next switch overwrites it
                setModified();
                return S_OK;
            }
            if (isGet(flags)) return returnString(result, currentItemData_);
            return DISP_E_MEMBERNOTFOUND;
        // Palette and rotation interval are plain long properties; a new interval takes effect the
        // next time a rotation timer is started.
        case 2: return longProperty(flags, params, result, palette_, nullptr);
        case 3: return longProperty(flags, params, result, bannerInterval_, nullptr);
        case 4: {
            if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
            // AddGif takes exactly two arguments: a file name and the item data that becomes
            // current when that banner shows.
            if (params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
            win::Bstr file, data;
            HRESULT hr = argString(params, 0, &file);
            if (SUCCEEDED(hr)) hr = argString(params, 1, &data);
            if (FAILED(hr)) return hr;
            // AddGif always returns 0 to the script.
            return returnLong(result, addGif(file.str(), data.str()));
        }
        case DISPID_ABOUTBOX:
            if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
            aboutBox();
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
    }
}

void CGifreelCtrl::aboutBox() {
    win::ModalDialog about;  // OK and Cancel end it
    about.run(win::ComModule::instance(), IDD_ABOUTBOX_GIFREEL, hwnd());
}

// Only the first banner starts the display and the rotation timer. Later banners wait in the list
// until rotation reaches them.
long CGifreelCtrl::addGif(const std::wstring& fileName, const std::wstring& data) {
    banners_.push_back(BannerEntry{fileName, data});
    if (banners_.size() == 1) {
        bannerIndex_ = 0;
        switchTo(0);
        startTimer(TIMER_ROTATE, bannerInterval_);
        invalidate();
    }
    return 0;
}

// Records the switch time, which pause later uses to work out how much of the interval is left.
void CGifreelCtrl::switchTo(std::size_t index) {
    lastSwitchTime_ = Now();
    const BannerEntry& entry = banners_[index];
    currentItemData_ = entry.itemData;
    image_.load(entry.fileName.c_str());  // a failed load leaves the image empty, silently
    placeImage();
    // cycleComplete_ stays false until composeFrame has drawn the new image's last frame, which
    // holds off rotation until then.
    frameIndex_ = 0;
    cycleComplete_ = false;
    // Restarting the rotation timer lets a new banner get a full interval, whatever started the
    // switch.
    startTimer(TIMER_ROTATE, bannerInterval_);
}

void CGifreelCtrl::placeImage() {
    const RECT client = clientRect();
    const long width = client.right - client.left, height = client.bottom - client.top;
    const long w = static_cast<long>(image_.screenWidth()), h = static_cast<long>(image_.screenHeight());
    // Centres the image, or pins it to the left or top when it is larger than the client. Example:
    // client 300 wide, image 200 gives left 50.
    imageRect_.left = (width - w) / 2 < 0 ? 0 : (width - w) / 2;
    imageRect_.top = (height - h) / 2 < 0 ? 0 : (height - h) / 2;
    imageRect_.right = imageRect_.left + w;
    imageRect_.bottom = imageRect_.top + h;
}

void CGifreelCtrl::onWindowCreated() {
    // Banners added before the control had a window could start no timer and
    // were placed in no client area.
    if (banners_.empty()) return;
    // The window now exists, so the image can be placed and the timer started; both do nothing
    // without a window.
    placeImage();
    startTimer(TIMER_ROTATE, bannerInterval_);
}

void CGifreelCtrl::nextBanner() {
    // A banner whose animation is still running is not cut short.
    if (!cycleComplete_ || banners_.empty()) return;
    lastSwitchTime_ = Now();
    // Wraps around: with three banners, index 2 goes back to 0.
    bannerIndex_ = (bannerIndex_ + 1) % banners_.size();
    switchTo(bannerIndex_);
    composeIntoWindow();
}

void CGifreelCtrl::onDraw(HDC dc, const RECT& bounds) {
    // Every repaint restarts the animation at its first frame.
    frameIndex_ = 0;
    // Draws only in user mode; otherwise the repaint shows nothing from this control.
    if (ambientUserMode()) composeFrame(dc, bounds);
}

void CGifreelCtrl::composeIntoWindow() {
    HWND window = hwnd();
    if (!window) return;
    HDC dc = ::GetDC(window);
    if (!dc) return;
    RECT client;
    ::GetClientRect(window, &client);
    composeFrame(dc, client);
    ::ReleaseDC(window, dc);
}

void CGifreelCtrl::composeFrame(HDC target, const RECT& bounds) {
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    // The palette is selected only on displays of 8 bits per pixel or fewer.
    const bool palette = palette_ && ::GetDeviceCaps(target, BITSPIXEL) <= 8;
    PaletteScope targetPalette(target, palette ? PaletteOf(palette_) : nullptr);

    gif::FrameInfo info{};
    const bool haveFrame = frameIndex_ < image_.frameCount() && image_.frameInfo(frameIndex_, &info);
    if (width > 0 && height > 0) {
        // Draws into an off-screen bitmap, so the target receives one finished copy at the end.
        win::MemoryDc composition(::CreateCompatibleDC(target));
        win::Bitmap canvas(::CreateCompatibleBitmap(target, width, height));
        if (composition && canvas) {
            PaletteScope compositionPalette(composition.get(), palette ? PaletteOf(palette_) : nullptr);
            win::SelectObjectScope canvasScope(composition.get(), canvas.get());
            // An opaque frame goes onto what the target already shows, so earlier frames stay
            // underneath. A transparent frame, or no frame, starts from the background colour
            // instead.
            if (haveFrame && info.transparent == gif::kNoTransparency) {
                ::BitBlt(composition.get(), 0, 0, width, height, target, bounds.left, bounds.top, SRCCOPY);
            } else {
                // Also what a banner that could not be loaded shows: the background.
                win::Brush back(::CreateSolidBrush(static_cast<COLORREF>(backColor())));
                RECT all{0, 0, width, height};
                ::FillRect(composition.get(), &all, back.get());
            }
            if (haveFrame) {
                win::Bitmap colour(image_.colourBitmap(target, frameIndex_, RGB(0, 0, 0)));
                win::Bitmap mask(image_.maskBitmap(frameIndex_));
                win::MemoryDc colourDc(::CreateCompatibleDC(target)), maskDc(::CreateCompatibleDC(target));
                // dst comes from the GIF frame's own offsets and is moved by imageRect_ into
                // client coordinates.
                const gif::Placement p = image_.placement(frameIndex_);
                // Any failed bitmap or context creation, or a frame lying wholly off the logical
                // screen, draws no image and keeps the background.
                if (colour && mask && colourDc && maskDc && p.width > 0 && p.height > 0) {
                    PaletteScope colourPalette(colourDc.get(), palette ? PaletteOf(palette_) : nullptr);
                    win::SelectObjectScope colourScope(colourDc.get(), colour.get());
                    win::SelectObjectScope maskScope(maskDc.get(), mask.get());
                    // Mask bits 1 (transparent) become white and keep what is below.
                    ::SetBkColor(composition.get(), RGB(255, 255, 255));
                    ::SetTextColor(composition.get(), RGB(0, 0, 0));
                    // SRCAND with the mask keeps pixels under white mask bits and blackens those
                    // under black ones. SRCPAINT then ORs in the colour bitmap, which leaves a
                    // kept pixel unchanged wherever the colour bitmap is black.
                    const int x = imageRect_.left + p.dstX, y = imageRect_.top + p.dstY;
                    ::BitBlt(composition.get(), x, y, p.width, p.height, maskDc.get(), p.srcX, p.srcY, SRCAND);
                    ::BitBlt(composition.get(), x, y, p.width, p.height, colourDc.get(), p.srcX, p.srcY, SRCPAINT);
                }
            }
            ::BitBlt(target, bounds.left, bounds.top, width, height, composition.get(), 0, 0, SRCCOPY);
        }
    }
    if (hwnd() && ::GetFocus() == hwnd()) frameImage(target, kFocusColour);

    // Delay is in hundredths of a second; 10 becomes 100 ms.
    if (haveFrame && info.delay != 0) {
        startTimer(TIMER_FRAME, static_cast<long>(info.delay) * 10);
    } else {
        // Nothing to animate; a frame timer left from the banner before would only redraw this one.
        killTimer(TIMER_FRAME);
        // A frame with no delay, or no frame at all, ends the cycle at once, so rotation can move
        // on.
        cycleComplete_ = true;
    }
    // Advanced even without a frame; the TIMER_FRAME handler treats an index at or past frameCount
    // as the end of the cycle.
    ++frameIndex_;
}

void CGifreelCtrl::frameImage(HDC dc, COLORREF colour) {
    win::Brush brush(::CreateSolidBrush(colour));
    ::FrameRect(dc, &imageRect_, brush.get());
}

void CGifreelCtrl::startTimer(UINT_PTR id, long milliseconds) {
    // SetTimer takes an unsigned count, so zero or negative periods become 1 ms. A remaining time
    // of 0 therefore fires almost at once.
    if (hwnd()) ::SetTimer(hwnd(), id, milliseconds > 0 ? static_cast<UINT>(milliseconds) : 1, nullptr);
}

void CGifreelCtrl::killTimer(UINT_PTR id) {
    if (hwnd()) ::KillTimer(hwnd(), id);
}

// Repeated calls keep the first pause's remaining time. The frame timer keeps running, so the
// animation goes on while rotation waits.
void CGifreelCtrl::pause() {
    if (paused_) return;
    paused_ = true;
    killTimer(TIMER_ROTATE);
    remainingTime_ = banner::RemainingInterval(bannerInterval_, lastSwitchTime_, Now());
}

void CGifreelCtrl::resume() {
    if (!paused_) return;
    // TIMER_RESUME is one-shot in effect: its handler kills it and hands over to the ordinary
    // rotation timer.
    paused_ = false;
    // A pause longer than the rest of the interval resumes at once.
    startTimer(TIMER_RESUME, remainingTime_);
}

void CGifreelCtrl::onTimer(UINT_PTR id) {
    switch (id) {
        case TIMER_FRAME:
            // Past the last frame, the cycle is complete and the index wraps to 0. A paused or
            // single-frame image keeps redrawing instead of switching.
            if (frameIndex_ >= image_.frameCount()) {
                cycleComplete_ = true;
                frameIndex_ = 0;
                // nextBanner checks cycleComplete_, set on the line above, so the banner switches
                // as soon as its animation ends.
                if (!paused_ && image_.frameCount() > 1) {
                    nextBanner();
                    return;
                }
            }
            composeIntoWindow();
            break;
        case TIMER_ROTATE:
            nextBanner();
            break;
        case TIMER_RESUME:
            if (paused_) break;
            // Killed first so that it fires only once; the rotation timer restarts with the full
            // interval.
            killTimer(TIMER_RESUME);
            startTimer(TIMER_ROTATE, bannerInterval_);
            nextBanner();
            break;
        default:
            break;
    }
}

void CGifreelCtrl::onMouseMove(POINT p) {
    HWND window = hwnd();
    const bool inside = ::PtInRect(&imageRect_, p) != FALSE;
    const bool captured = ::GetCapture() == window;
    // Still hovering with the capture held, so there is nothing to do.
    if (captured && inside) return;
    // Entering the image rectangle takes the capture, so that the move leaving it is still
    // delivered here.
    if (!captured && inside) {
        HWND parent = ::GetParent(window);
        // Hover is taken only while the parent window is active; otherwise the move is ignored and
        // the capture is not taken.
        if (parent != ::GetActiveWindow()) return;
        ::SetCapture(window);
        if (parent) {
            ::SetCursor(::LoadCursorW(win::ComModule::instance(), MAKEINTRESOURCEW(IDC_HANDCURSOR)));
            pause();
        }
        // Focus follows the hover, which redraws the focus frame through WM_SETFOCUS.
        if (::GetFocus() != window) ::SetFocus(window);
        return;
    }
    // A press keeps the capture until its release, wherever that happens.
    if (captured && !buttonDown_) ::ReleaseCapture();
    // Leaving the image restores the arrow and restarts rotation, but only for a child window,
    // just as only a child window paused it.
    if (::GetParent(window)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        resume();
    }
}

bool CGifreelCtrl::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    HWND window = hwnd();
    switch (msg) {
        case WM_TIMER:
            onTimer(wp);
            *result = 0;
            return true;
        case WM_MOUSEMOVE:
            onMouseMove(POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            *result = 0;
            return true;
        case WM_SETCURSOR:
            // The hand cursor stays while hovering or paused; otherwise the base handles the
            // cursor.
            if (::GetCapture() == window || paused_) {
                ::SetCursor(::LoadCursorW(win::ComModule::instance(), MAKEINTRESOURCEW(IDC_HANDCURSOR)));
                *result = TRUE;
                return true;
            }
            return false;
        case WM_LBUTTONDOWN:
            // The release must come back here wherever it happens, or a later
            // press elsewhere released over the banner would click.
            if (::GetCapture() != window) ::SetCapture(window);
            // Marks the press, so that only a release that follows a press here can count as a
            // click.
            buttonDown_ = true;
            if (::GetFocus() != window) ::SetFocus(window);
            *result = 0;
            return true;
        case WM_LBUTTONUP: {
            resume();
            const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            const RECT client = clientRect();
            // A click needs a press that began here and a release inside the client area, not only
            // inside the image rectangle.
            const bool click = buttonDown_ && ::PtInRect(&client, p);
            buttonDown_ = false;
            // The capture stays only as the hover's.
            if (::GetCapture() == window && !::PtInRect(&imageRect_, p)) ::ReleaseCapture();
            if (click) fire(DISPID_CLICK);
            *result = 0;
            return true;
        }
        // Passed on to the base after clearing the press.
        case WM_CAPTURECHANGED:
            buttonDown_ = false;  // a press that lost the capture can no longer click
            return false;
        case WM_GETDLGCODE: {
            const MSG* m = reinterpret_cast<const MSG*>(lp);
            *result = DLGC_WANTCHARS | DLGC_WANTARROWS;
            // Asks the dialog manager to hand Enter and Space key presses to the control rather
            // than to a default button, so that they reach WM_KEYDOWN.
            if (m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_SPACE))
                *result |= DLGC_WANTMESSAGE;
            return true;
        }
        case WM_KEYDOWN:
            // Only a visible control turns Enter or Space into a click.
            if ((wp == VK_RETURN || wp == VK_SPACE) && ::IsWindowVisible(window)) fire(DISPID_CLICK);
            *result = 0;
            return true;
        case WM_KEYUP: {
            short code = static_cast<short>(wp);
            win::Variant key;
            // The first argument is passed by reference to the local code, which stays in scope
            // only for the duration of the fire call.
            key.get()->vt = VT_I2 | VT_BYREF;
            key.get()->piVal = &code;
            fire(DISPID_KEYUP, {key, win::Variant(ShiftState())});
            *result = 0;
            return true;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (HDC dc = ::GetDC(window)) {
                // Gaining focus draws the red frame; losing it paints the frame over in the
                // background colour.
                frameImage(dc, msg == WM_SETFOCUS ? kFocusColour : static_cast<COLORREF>(backColor()));
                ::ReleaseDC(window, dc);
            }
            return false;  // the base tells the site
        default:
            return false;
    }
}

RECT CGifreelCtrl::clientRect() const {
    RECT client{0, 0, 0, 0};
    if (hwnd()) ::GetClientRect(hwnd(), &client);
    return client;
}

// Every timer and the capture are dropped while the window still exists, because without a window
// they can no longer be reached.
void CGifreelCtrl::onWindowDestroying() {
    killTimer(TIMER_FRAME);
    killTimer(TIMER_ROTATE);
    killTimer(TIMER_RESUME);
    if (::GetCapture() == hwnd()) ::ReleaseCapture();
}
