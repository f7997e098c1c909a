/*
 * Runs the launch reminder as a modal dialog. ask resets the result, runs the IDD_LAUNCH template
 * and returns the mode that launch stored. onInitDialog sets up bold text, the default radio, the
 * day spinner, the hosted launch button and, on 8-bit displays, the tray palette. paint and the
 * colour messages then draw a grey background and a DPI-chosen picture stretched into its frame. A
 * mode is stored only through the launch button or Enter; Cancel leaves -1.
 */
#include "tray/launch_dlg.h"

#include <commctrl.h>

#include "external/trayr/trayr_ids.h"
#include "tray/registry_launch_store.h"
#include "tray/tray_dlg.h"
#include "win32/ui_text.h"

namespace kmtray {

namespace {

// Serves twice: these controls get the bold font, and IsTextControl uses the same list to pick the
// controls whose colours this dialog sets.
const int kBoldControls[] = {IDC_LAUNCH_HEADING, IDC_LAUNCH_INTRO, IDC_LAUNCH_UPDATES_ONLY,
                             IDC_LAUNCH_UPDATES_ONLY_TEXT, IDC_LAUNCH_MONITOR, IDC_LAUNCH_MONITOR_TEXT,
                             IDC_LAUNCH_REMIND, IDC_LAUNCH_NEVER, IDC_LAUNCH_DAYS_LABEL, IDC_LAUNCH_NOTE};

bool IsTextControl(int id) {
    for (int c : kBoldControls)
        if (c == id) return true;
    return false;
}

}  // namespace

int CLaunchDlg::ask(HWND owner) {
    // Reset on every ask, so a second run of the same object cannot return the previous answer.
    mode_ = -1;
    run(resources_, IDD_LAUNCH, owner);
    return mode_;
}

BOOL CLaunchDlg::onInitDialog() {
    ::SetForegroundWindow(hwnd());
    // A bold copy of the dialog's own font, kept in boldFont_ while the controls use it; if it
    // can't be made, they keep the normal font.
    boldFont_.reset(win::FontWithWeight(reinterpret_cast<HFONT>(::SendMessageW(hwnd(), WM_GETFONT, 0, 0)), FW_BOLD));
    if (boldFont_)
        for (int id : kBoldControls)
            ::SendDlgItemMessageA(hwnd(), id, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont_.get()), TRUE);
    ::CheckRadioButton(hwnd(), IDC_LAUNCH_UPDATES_ONLY, IDC_LAUNCH_NEVER, IDC_LAUNCH_UPDATES_ONLY);
    // Updates-only is the starting choice, so the day edit and spin start disabled and the note
    // starts enabled.
    enableFor(IDC_LAUNCH_UPDATES_ONLY);
    ::SendDlgItemMessageA(hwnd(), IDC_LAUNCH_DAYS_SPIN, UDM_SETRANGE, 0, MAKELPARAM(100, 1));
    ::SetDlgItemInt(hwnd(), IDC_LAUNCH_DAYS_EDIT, 30, FALSE);
    ::SendDlgItemMessageA(hwnd(), IDC_LAUNCH_DAYS_SPIN, UDM_SETPOS, 0, MAKELPARAM(30, 0));
    // Replaces the IDC_LAUNCH_BUTTON placeholder; its clicks come back to onCommand as BN_CLICKED.
    button_.create(hwnd(), IDC_LAUNCH_BUTTON);
    // Only at 8 bits: the palette is then realised in paint and in the colour messages, and the
    // button takes the low-colour style.
    if (kmtray::PaletteDisplay()) {
        palette_.reset(kmtray::CStatusPainter::CreateTrayPalette());
        button_.setLowColour(kmtray::PaletteColour(0, 0, 128), kmtray::PaletteColour(128, 128, 128));
    }
    // One grey brush fills the client area and is also the background returned for the dialog and
    // its text controls.
    grey_.reset(::CreateSolidBrush(kmtray::PaletteColour(192, 192, 192)));
    return TRUE;
}

void CLaunchDlg::enableFor(int radio) {
    // The days can be edited only for the reminder choice; the note is enabled only for the two
    // choices that run something, e.g. Never disables all three.
    const bool days = radio == IDC_LAUNCH_REMIND;
    ::EnableWindow(item(IDC_LAUNCH_DAYS_EDIT), days);
    ::EnableWindow(item(IDC_LAUNCH_DAYS_SPIN), days);
    ::EnableWindow(item(IDC_LAUNCH_NOTE), radio == IDC_LAUNCH_UPDATES_ONLY || radio == IDC_LAUNCH_MONITOR);
}

void CLaunchDlg::launch() {
    // Mode 0 and 30 days stand when neither Monitor, Never nor Remind is checked, which is the
    // updates-only case.
    int mode = 0, days = 30;
    if (::IsDlgButtonChecked(hwnd(), IDC_LAUNCH_MONITOR) == BST_CHECKED) {
        mode = 1;
    } else if (::IsDlgButtonChecked(hwnd(), IDC_LAUNCH_NEVER) == BST_CHECKED) {
        mode = 3;
    } else if (::IsDlgButtonChecked(hwnd(), IDC_LAUNCH_REMIND) == BST_CHECKED) {
        mode = 2;
        const LRESULT pos = ::SendDlgItemMessageA(hwnd(), IDC_LAUNCH_DAYS_SPIN, UDM_GETPOS, 0, 0);
        // UDM_GETPOS sets a nonzero high word on error, e.g. the buddy edit holds a number outside
        // 1..100; 30 days is used then, otherwise the low word is the position.
        days = HIWORD(pos) ? 30 : static_cast<short>(LOWORD(pos));
    }
    // mode_ changes only when the store succeeds; a failed write still closes the dialog, and ask
    // returns -1.
    if (kmtray::WriteLaunchModeNow(mode, days)) mode_ = mode;
    end(IDOK);
}

bool CLaunchDlg::onCommand(WORD id, WORD code, HWND) {
    switch (id) {
        case IDC_LAUNCH_UPDATES_ONLY:
        case IDC_LAUNCH_MONITOR:
        case IDC_LAUNCH_REMIND:
        case IDC_LAUNCH_NEVER:
            // The radios' other notifications are taken without action.
            if (code == BN_CLICKED) enableFor(id);
            return true;
        case IDC_LAUNCH_BUTTON:
            if (code == BN_CLICKED) launch();
            return true;
        case IDOK:  // Enter: the launch button, as if clicked
            // When click succeeds, launch is left to the BN_CLICKED that the button's click event
            // posts; only a failed call runs launch here.
            if (FAILED(button_.click())) launch();
            return true;
        case IDCANCEL:
            end(IDCANCEL);
            return true;
    }
    return false;
}

void CLaunchDlg::realisePalette(HDC dc) {
    // No palette was made on deeper displays, so there is nothing to realise.
    if (!palette_) return;
    ::SelectPalette(dc, palette_.get(), FALSE);
    ::RealizePalette(dc);
}

void CLaunchDlg::paint() {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd(), &ps);
    realisePalette(dc);
    RECT client;
    ::GetClientRect(hwnd(), &client);
    ::FillRect(dc, &client, grey_.get());
    // The screen's vertical DPI picks the bitmap: 96 or below takes IDB_LAUNCH, above it the large
    // one, e.g. 120 dpi takes IDB_LAUNCH_LARGE.
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // The bitmap is loaded on every paint and deleted once drawn, so no handle outlives the paint.
    HBITMAP picture = static_cast<HBITMAP>(::LoadImageA(resources_, MAKEINTRESOURCEA(dpi <= 96 ? IDB_LAUNCH
                                                                                                : IDB_LAUNCH_LARGE),
                                                        IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (picture) {
        RECT frame;
        ::GetWindowRect(item(IDC_LAUNCH_PICTURE), &frame);
        ::MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&frame), 2);
        BITMAP info = {};
        ::GetObjectA(picture, sizeof info, &info);
        // COLORONCOLOR stretches by dropping or repeating pixels without blending, fitting the
        // bitmap into the frame whatever its size.
        HDC memory = ::CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(memory, picture);
        ::SetStretchBltMode(dc, COLORONCOLOR);
        ::StretchBlt(dc, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, memory, 0, 0,
                     info.bmWidth, info.bmHeight, SRCCOPY);
        ::SelectObject(memory, old);
        ::DeleteDC(memory);
        ::DeleteObject(picture);
    }
    ::EndPaint(hwnd(), &ps);
}

bool CLaunchDlg::onMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    switch (msg) {
        // WM_PAINT fills the whole background, so returning TRUE stops the default erase from
        // painting first.
        case WM_ERASEBKGND:
            *result = TRUE;
            return true;
        case WM_PAINT:
            paint();
            *result = 0;
            return true;
        case WM_CTLCOLORDLG:
            *result = reinterpret_cast<LRESULT>(grey_.get());
            return true;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HWND control = reinterpret_cast<HWND>(lp);
            // Controls not in kBoldControls keep the default colours.
            if (!IsTextControl(::GetDlgCtrlID(control))) return false;
            HDC dc = reinterpret_cast<HDC>(wp);
            realisePalette(dc);
            ::SetBkMode(dc, TRANSPARENT);
            // Disabled controls keep the system's greyed text; only enabled ones take the fixed
            // text colour.
            if (::IsWindowEnabled(control)) ::SetTextColor(dc, kmtray::PaletteColour(0, 64, 128));
            *result = reinterpret_cast<LRESULT>(grey_.get());
            return true;
        }
        case WM_QUERYNEWPALETTE:
        case WM_PALETTECHANGED:
            // Without a palette there is nothing to redo; a WM_PALETTECHANGED that this window
            // caused itself is ignored, so realising the palette does not start another repaint.
            if (!palette_ || (msg == WM_PALETTECHANGED && reinterpret_cast<HWND>(wp) == hwnd())) return false;
            ::InvalidateRect(hwnd(), nullptr, TRUE);
            *result = TRUE;
            return true;
    }
    return false;
}

// A null resource module gives -1 without showing anything; the dialog has no owner.
std::int32_t AskWithLaunchReminder(HINSTANCE resources) { return resources ? CLaunchDlg(resources).ask(nullptr) : -1; }

}  // namespace kmtray
