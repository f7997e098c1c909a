#include "tray/orvane_btn.h"

#include <windowsx.h>

#include <utility>

namespace kmtray {

namespace {

constexpr int kMargin = 4;

// The panel the logo sits on; a lost focus is drawn over in this colour.
COLORREF PanelGrey() { return PALETTERGB(192, 192, 192); }

// Draws bitmap at (x, y) with its white pixels left out: the screen is ANDed
// with a mask that is white where the bitmap is, then ORed with the bitmap
// whose white was made black.
void DrawTransparent(HDC dc, HBITMAP bitmap, int x, int y) {
    BITMAP info = {};
    if (!::GetObjectA(bitmap, sizeof info, &info)) return;
    const int w = info.bmWidth, h = info.bmHeight;
    win::MemoryDc source(::CreateCompatibleDC(dc)), maskDc(::CreateCompatibleDC(dc)),
        imageDc(::CreateCompatibleDC(dc));
    win::Bitmap mask(::CreateBitmap(w, h, 1, 1, nullptr));
    win::Bitmap image(::CreateCompatibleBitmap(dc, w, h));
    if (!source || !maskDc || !imageDc || !mask || !image) return;
    win::SelectObjectScope selectSource(source.get(), bitmap);
    win::SelectObjectScope selectMask(maskDc.get(), mask.get());
    win::SelectObjectScope selectImage(imageDc.get(), image.get());
    // Colour to monochrome: the background colour becomes 1 (white), all else 0.
    ::SetBkColor(source.get(), RGB(255, 255, 255));
    ::BitBlt(maskDc.get(), 0, 0, w, h, source.get(), 0, 0, SRCCOPY);
    // The image: the bitmap ANDed with the inverted mask (white turns black).
    ::BitBlt(imageDc.get(), 0, 0, w, h, source.get(), 0, 0, SRCCOPY);
    ::SetBkColor(imageDc.get(), RGB(255, 255, 255));
    ::SetTextColor(imageDc.get(), RGB(0, 0, 0));
    ::BitBlt(imageDc.get(), 0, 0, w, h, maskDc.get(), 0, 0, 0x00220326 /* DSna */);
    // Monochrome to colour on the screen: 1 takes the background colour, 0 the text colour.
    const COLORREF oldBack = ::SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
    ::BitBlt(dc, x, y, w, h, maskDc.get(), 0, 0, SRCAND);
    ::BitBlt(dc, x, y, w, h, imageDc.get(), 0, 0, SRCPAINT);
    ::SetBkColor(dc, oldBack);
    ::SetTextColor(dc, oldText);
}

}  // namespace

COrvaneBtn::COrvaneBtn(std::string bitmapPrefix) : prefix_(std::move(bitmapPrefix)) {}

bool COrvaneBtn::attach(HWND parent, int itemId, HINSTANCE resources, int cursorId) {
    HWND button = ::GetDlgItem(parent, itemId);
    if (!button) return false;
    const auto load = [&](const char* suffix) {
        return win::Bitmap(::LoadBitmapA(resources, (prefix_ + suffix).c_str()));
    };
    up_ = load("U");
    if (!up_) return false;
    down_ = load("D");
    focused_ = load("F");
    disabled_ = load("X");
    cursor_ = ::LoadCursorA(resources, MAKEINTRESOURCEA(cursorId));
    if (!SubclassedWindow::attach(button)) return false;

    BITMAP info = {};
    ::GetObjectA(up_.get(), sizeof info, &info);
    ::SetWindowPos(button, nullptr, 0, 0, info.bmWidth, info.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r;
    ::GetWindowRect(button, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    ::InflateRect(&r, kMargin, kMargin);
    ::MoveWindow(button, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    return true;
}

// The pressed, focused and disabled bitmaps are drawn in their states, not
// the up bitmap throughout: the logo is a button a user presses and tabs to,
// and those looks tell them it took the press or the focus. A missing state
// bitmap falls back to the up bitmap, which is what a resource module with
// the up bitmap alone shows.
HBITMAP COrvaneBtn::bitmapFor(UINT state) const {
    const win::Bitmap* chosen = &up_;
    if (state & ODS_DISABLED)
        chosen = &disabled_;
    else if (state & ODS_SELECTED)
        chosen = &down_;
    else if (state & ODS_FOCUS)
        chosen = &focused_;
    return *chosen ? chosen->get() : up_.get();
}

void COrvaneBtn::drawItem(const DRAWITEMSTRUCT& item) {
    if (!up_) return;
    HDC dc = item.hDC;
    RECT focus = item.rcItem;
    ::InflateRect(&focus, -1, -1);
    if (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        win::Brush panel(::CreateSolidBrush(PanelGrey()));
        ::FillRect(dc, &item.rcItem, panel.get());
        DrawTransparent(dc, bitmapFor(item.itemState), item.rcItem.left + kMargin, item.rcItem.top + kMargin);
    }
    // The focus rectangle drawn (or painted over) on its own; with a full
    // drawing too, so that a repaint keeps it.
    if (item.itemState & ODS_FOCUS) {
        ::DrawFocusRect(dc, &focus);
    } else if (item.itemAction & ODA_FOCUS) {
        win::Brush grey(::CreateSolidBrush(PanelGrey()));
        ::FrameRect(dc, &focus, grey.get());
    }
}

void COrvaneBtn::onMouseMove(LPARAM lp) {
    HWND self = hwnd();
    if (::GetCapture() != self) {
        // Only for the active window: a pointer passing over an inactive one takes nothing.
        if (::GetActiveWindow() != ::GetParent(self)) return;
        ::SetCapture(self);
        if (cursor_) ::SetCursor(cursor_);
        if (::GetFocus() != self) ::SetFocus(self);
        return;
    }
    RECT client;
    ::GetClientRect(self, &client);
    const POINT at = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (!::PtInRect(&client, at)) {
        ::ReleaseCapture();
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    }
}

LRESULT COrvaneBtn::onMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_MOUSEMOVE && !(wp & MK_LBUTTON)) onMouseMove(lp);
    return defaultMessage(msg, wp, lp);
}

}  // namespace kmtray
