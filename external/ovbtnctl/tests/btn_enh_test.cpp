// ovbtnctl.ocx registered by regsvr32 and hosted by the layer's container in
// a dialog run like kmtray's (IsDialogMessage): its members, every way a
// push button is clicked, focus, the disabled state and the flat drawing in
// the colours it is given; then kmtray's templates with every placeholder
// replaced by the real controls (screenshots in the test output folder).
// usage: btn_enh_test TRAYR_DLL
#include <windows.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "external/trayr/tests/trayr_test_support.h"
#include "external/trayr/trayr_ids.h"
#include "ovbtnctl.h"
#include "win32/control_host.h"
#include "win32/handle.h"

namespace {

// Path of the tray resource module, set by main from its one argument. Only TrayTemplates loads
// it.
std::string g_trayrPath;

// Dispatch ids are written out as numbers, the same values btn_enh_ids.h gives, so a change to the
// control's ids makes these tests fail.
constexpr DISPID kStyle = 14, kFont = 35, kResetLook = 59, kSetCaptionLook = 61, kSetColor = 66, kWantFocus = 1;
// Control ids of the two buttons in the test dialog. Event records carry them.
constexpr int kA = 1000, kB = 1001;
constexpr COLORREF kPaletteRelative = 0x02000000;

// The colour a button shows for an OLE colour kmtray passes (palette-relative).
COLORREF Plain(COLORREF c) { return c & 0x00FFFFFF; }

// An OLE colour passed as a VT_I4 long, with its high flag byte included.
win::Variant Colour(COLORREF c) { return win::Variant(static_cast<long>(c)); }

// cySize is a CY, fixed point scaled by 10000, so 8 * 10000 means 8 points. If
// OleCreateFontIndirect fails, the returned pointer is empty.
win::ComPtr<IFontDisp> MakeFont(const wchar_t* name, bool bold) {
    FONTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.lpstrName = const_cast<LPOLESTR>(name);
    desc.cySize.int64 = 8 * 10000;
    desc.sWeight = bold ? FW_BOLD : FW_NORMAL;
    desc.sCharset = DEFAULT_CHARSET;
    win::ComPtr<IFontDisp> font;
    ::OleCreateFontIndirect(&desc, IID_IFontDisp, font.putVoid());
    return font;
}

// The AddRef gives the variant a reference of its own, separate from the caller's pointer.
win::Variant Dispatch(IDispatch* d) {
    win::Variant v;
    v.get()->vt = VT_DISPATCH;
    v.get()->pdispVal = d;
    d->AddRef();
    return v;
}

// What a control drew through the container's drawing path.
class Picture {
public:
    // Draws through host.draw into a bitmap compatible with the screen, then copies every pixel
    // row by row. at(x, y) therefore reads index y * width + x: in an 80-pixel-wide picture, (3,
    // 10) is pixel 803.
    Picture(win::ControlHost& host, int width, int height) : width_(width), height_(height) {
        HDC screen = ::GetDC(nullptr);
        dc_.reset(::CreateCompatibleDC(screen));
        bitmap_.reset(::CreateCompatibleBitmap(screen, width, height));
        ::ReleaseDC(nullptr, screen);
        win::SelectObjectScope scope(dc_.get(), bitmap_.get());
        EXPECT_EQ(S_OK, host.draw(dc_.get(), RECT{0, 0, width, height}));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels_.push_back(::GetPixel(dc_.get(), x, y));
    }
    COLORREF at(int x, int y) const { return pixels_[y * width_ + x]; }
    // Counts pixels of exactly this colour; nearby shades do not count.
    int count(COLORREF c) const {
        int n = 0;
        for (COLORREF p : pixels_) n += p == c;
        return n;
    }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    win::MemoryDc dc_;
    win::Bitmap bitmap_;
    std::vector<COLORREF> pixels_;
};

class ButtonTest : public ::testing::Test {
protected:
    // Creates dialog template 100 from the test program's resources, passing this to DialogProc.
    // It hosts a button at kA and at kB, captioned &Alpha and &Beta, and puts the focus on the
    // second. Events from setup are discarded so each test counts only its own.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        dialog_.reset(::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(100), nullptr, &DialogProc,
                                           reinterpret_cast<LPARAM>(this)));
        ASSERT_TRUE(dialog_);
        for (int i = 0; i < 2; ++i) {
            const int id = kA + i;
            ASSERT_EQ(S_OK, hosts_[i].createInDialog(dialog_.get(), id, CLSID_BtnEnh));
            // Every event is logged with its control id. WantFocus is answered only while
            // focusOnRequest_ holds.
            hosts_[i].setEventHandler([this, id](DISPID event, DISPPARAMS&) {
                events_.push_back({id, event});
                // As kmtray answers: the button gets the focus it asks for.
                if (event == kWantFocus && focusOnRequest_) ::SetFocus(::GetDlgItem(dialog_.get(), id));
            });
            ASSERT_EQ(S_OK, hosts_[i].put(DISPID_CAPTION, win::Variant(i ? L"&Beta" : L"&Alpha")));
        }
        ::ShowWindow(dialog_.get(), SW_SHOW);
        ::SetForegroundWindow(dialog_.get());
        ::SetFocus(button(1));
        pump();
        events_.clear();
    }
    // Hosts are destroyed while their dialog still exists.
    void TearDown() override {
        for (auto& h : hosts_) h.destroy();
        dialog_.reset();
        ::OleUninitialize();
    }

    // The fixture pointer arrives with WM_INITDIALOG. Returning FALSE there leaves the focus where
    // SetUp puts it. Messages that come earlier find a null pointer and get the default handling.
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_INITDIALOG) {
            ::SetWindowLongPtrW(hwnd, DWLP_USER, lp);
            return FALSE;
        }
        auto* self = reinterpret_cast<ButtonTest*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
        // Any WM_COMMAND is logged, so a test can show that a click reached the container as an
        // event and not as a command.
        if (msg == WM_COMMAND && self) {
            self->commands_.push_back(LOWORD(wp));
            return TRUE;
        }
        // The brush a container gives its controls, when the test sets one.
        if (msg == WM_CTLCOLORBTN && self && self->controlBrush_) return reinterpret_cast<INT_PTR>(self->controlBrush_.get());
        return FALSE;
    }
    // The loop of a modeless dialog, as kmtray runs it.
    void pump() {
        MSG msg;
        // Runs until the queue is empty. IsDialogMessage handles Tab, mnemonics and Enter before
        // anything is dispatched.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!::IsDialogMessageW(dialog_.get(), &msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
    }
    // A key as the message loop receives it: posted to the focused window.
    void key(UINT msg, WPARAM code) {
        // lp is set as the keyboard sets it: a repeat count of 1, and for a key-up 0xC0000001,
        // whose bits 30 and 31 mark a key that was down and is now released.
        const bool up = msg == WM_KEYUP || msg == WM_SYSKEYUP;
        LPARAM lp = up ? static_cast<LPARAM>(0xC0000001) : 1;
        if (msg == WM_SYSCHAR) lp |= 1 << 29;  // with Alt
        ::PostMessageW(::GetFocus(), msg, code, lp);
        pump();
    }
    // Mouse messages are sent straight to the button in its client coordinates. Only a button-down
    // carries MK_LBUTTON.
    void mouse(int index, UINT msg, int x, int y) {
        ::SendMessageW(button(index), msg, msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(x, y));
        pump();
    }
    int count(int control, DISPID id) const {
        int n = 0;
        for (const auto& e : events_) n += e.first == control && e.second == id;
        return n;
    }
    HWND button(int index) const { return hosts_[index].window(); }
    // The client rectangle starts at (0, 0), so its right and bottom are the width and height.
    SIZE size(int index) const {
        RECT r;
        ::GetClientRect(button(index), &r);
        return {r.right, r.bottom};
    }

    win::Window dialog_;
    win::ControlHost hosts_[2];
    std::vector<std::pair<int, DISPID>> events_;
    std::vector<WORD> commands_;
    // When false, the WantFocus handler does nothing, like a container that does not answer.
    bool focusOnRequest_ = true;
    // Empty unless a test sets it; then DialogProc hands it out for WM_CTLCOLORBTN.
    win::Brush controlBrush_;
};

// The registration must let COM find the in-process class object and map the ProgID back to
// CLSID_BtnEnh.
TEST_F(ButtonTest, ClassObjectIsThereAsKmtrayAsksForIt) {
    win::ComPtr<IClassFactory> factory;
    EXPECT_EQ(S_OK, ::CoGetClassObject(CLSID_BtnEnh, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                       factory.putVoid()));
    CLSID byName{};
    EXPECT_EQ(S_OK, ::CLSIDFromProgID(L"OVBTNCTL.BtnEnhCtrl.1", &byName));
    EXPECT_TRUE(::IsEqualCLSID(CLSID_BtnEnh, byName));
}

// Each member is set and read back: the caption also as window text, the style as VT_I2, and the
// font as a copy that keeps its name and weight.
TEST_F(ButtonTest, MembersKeepWhatTheyAreGiven) {
    win::ControlHost& a = hosts_[0];
    std::wstring text;
    ASSERT_EQ(S_OK, a.getString(DISPID_CAPTION, &text));
    EXPECT_EQ(L"&Alpha", text);
    wchar_t window[64] = {};
    ::GetWindowTextW(button(0), window, 64);
    EXPECT_STREQ(L"&Alpha", window);  // where the dialog manager looks for the mnemonic

    win::Variant style;
    ASSERT_EQ(S_OK, a.put(kStyle, win::Variant(static_cast<short>(2))));
    ASSERT_EQ(S_OK, a.get(kStyle, &style));
    EXPECT_EQ(VT_I2, style.type());
    EXPECT_EQ(2, style.get()->iVal);

    win::ComPtr<IFontDisp> given = MakeFont(L"Tahoma", true);
    ASSERT_TRUE(given);
    ASSERT_EQ(S_OK, a.put(kFont, Dispatch(given.get())));
    win::Variant font;
    ASSERT_EQ(S_OK, a.get(kFont, &font));
    ASSERT_EQ(VT_DISPATCH, font.type());
    win::ComPtr<IFont> held;
    ASSERT_EQ(S_OK, font.get()->pdispVal->QueryInterface(IID_IFont, held.putVoid()));
    BSTR name = nullptr;
    BOOL bold = FALSE;
    held->get_Name(&name);
    held->get_Bold(&bold);
    EXPECT_STREQ(L"Tahoma", name);
    EXPECT_TRUE(bold);
    ::SysFreeString(name);

    // Method 61 sets the caption with its colours; 66 one colour by number.
    EXPECT_EQ(S_OK, a.call(kSetCaptionLook, {win::Variant(L"&Scan now"), Colour(kPaletteRelative | RGB(0, 64, 128)),
                                             Colour(kPaletteRelative | RGB(0, 64, 128)), win::Variant(short(0)),
                                             win::Variant(short(0)), win::Variant(short(0)), win::Variant(short(0)),
                                             win::Variant(short(0))}));
    ASSERT_EQ(S_OK, a.getString(DISPID_CAPTION, &text));
    EXPECT_EQ(L"&Scan now", text);
    EXPECT_EQ(S_OK, a.call(kSetColor, {win::Variant(short(1)), Colour(RGB(255, 255, 255)), win::Variant(short(0)),
                                       win::Variant(short(0))}));
    EXPECT_EQ(S_OK, a.call(kResetLook));

    // Wrong calls fail cleanly.
    EXPECT_EQ(E_INVALIDARG, a.call(kSetColor, {win::Variant(short(5)), Colour(0), win::Variant(short(0)),
                                               win::Variant(short(0))}));
    // Above, colour number 5 is one past kHotFace. Here SetCaptionLook gets three of its eight
    // arguments, the font gets a string, and 999 names no member.
    EXPECT_EQ(DISP_E_BADPARAMCOUNT, a.call(kSetCaptionLook, {win::Variant(L"x"), Colour(0), Colour(0)}));
    EXPECT_EQ(DISP_E_TYPEMISMATCH, a.put(kFont, win::Variant(L"Tahoma")));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, a.call(999));
}

// Each way of pressing starts with the focus on the second button and empty logs. Each must fire
// exactly one click on the first button and none on the second, and send the dialog no WM_COMMAND.
// The mnemonic case types Alt+A while the second button keeps the focus.
TEST_F(ButtonTest, EveryWayOfPressingAPushButtonClicksOnce) {
    const struct {
        const char* name;
        std::function<void()> press;
    } cases[] = {
        {"Click method", [&] { EXPECT_EQ(S_OK, hosts_[0].call(DISPID_DOCLICK)); }},
        {"BM_CLICK", [&] { ::SendMessageW(button(0), BM_CLICK, 0, 0); }},
        {"Space",
         [&] {
             ::SetFocus(button(0));
             key(WM_KEYDOWN, VK_SPACE);
             EXPECT_EQ(0, count(kA, DISPID_CLICK));  // a button clicks when Space is released
             key(WM_KEYUP, VK_SPACE);
         }},
        {"Enter on the focused button, not the dialog's default",
         [&] {
             ::SetFocus(button(0));
             // Enter must reach the focused button; had the dialog manager taken it for the
             // default button, a WM_COMMAND would be logged.
             key(WM_KEYDOWN, VK_RETURN);
         }},
        {"Alt and the mnemonic, from the other button", [&] { key(WM_SYSCHAR, 'a'); }},
        {"mouse",
         [&] {
             mouse(0, WM_LBUTTONDOWN, 5, 5);
             mouse(0, WM_LBUTTONUP, 5, 5);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::SetFocus(button(1));
        pump();
        events_.clear();
        commands_.clear();
        c.press();
        EXPECT_EQ(1, count(kA, DISPID_CLICK));
        EXPECT_EQ(0, count(kB, DISPID_CLICK));
        // The streamed commands_.front() is evaluated only when the check fails, that is, when
        // there is a command to show.
        EXPECT_TRUE(commands_.empty()) << commands_.front();
    }
}

// Runs once with the container setting the focus on WantFocus and once without, where the button
// takes the focus itself. In both runs, moving off and releasing at (-20, -20) gives no click and
// leaves the capture released.
TEST_F(ButtonTest, APressTakesTheFocusAndReleasingOutsideDoesNotClick) {
    for (bool containerAnswers : {true, false}) {
        SCOPED_TRACE(containerAnswers);
        focusOnRequest_ = containerAnswers;
        ::SetFocus(button(1));
        events_.clear();
        mouse(0, WM_LBUTTONDOWN, 5, 5);
        EXPECT_EQ(1, count(kA, kWantFocus));
        EXPECT_EQ(button(0), ::GetFocus());
        mouse(0, WM_MOUSEMOVE, -20, -20);
        mouse(0, WM_LBUTTONUP, -20, -20);
        EXPECT_EQ(0, count(kA, DISPID_CLICK));
        EXPECT_NE(button(0), ::GetCapture());
    }
    // A button that has the focus does not ask for it.
    events_.clear();
    mouse(0, WM_LBUTTONDOWN, 5, 5);
    mouse(0, WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(0, count(kA, kWantFocus));
    EXPECT_EQ(1, count(kA, DISPID_CLICK));
}

// From the first button, Tab goes to the second and then to IDOK.
TEST_F(ButtonTest, TabMovesTheFocusThroughTheButtonsInTemplateOrder) {
    ::SetFocus(button(0));
    key(WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(button(1), ::GetFocus());
    key(WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(::GetDlgItem(dialog_.get(), IDOK), ::GetFocus());
}

// Text colour number 1 and face number 3 are set first, so the enabled picture shows more than 10
// pixels of the text colour. Disabled, text RGB(0, 0, 200) blended 55 percent toward the face is
// drawn as RGB(127, 127, 217). None of the text colour remains, and the face covers more than
// half.
TEST_F(ButtonTest, ADisabledButtonIgnoresEveryPressAndLooksGreyed) {
    const COLORREF text = RGB(0, 0, 200), face = RGB(230, 230, 230);
    win::ControlHost& a = hosts_[0];
    ASSERT_EQ(S_OK, a.call(kSetColor, {win::Variant(short(1)), Colour(text), win::Variant(short(0)), win::Variant(short(0))}));
    ASSERT_EQ(S_OK, a.call(kSetColor, {win::Variant(short(3)), Colour(face), win::Variant(short(0)), win::Variant(short(0))}));
    const SIZE s = size(0);
    EXPECT_GT(Picture(a, s.cx, s.cy).count(text), 10);

    // Disabling through the property reaches the window, and reading it back gives a VT_BOOL.
    ASSERT_EQ(S_OK, a.put(DISPID_ENABLED, win::Variant(false)));
    EXPECT_FALSE(::IsWindowEnabled(button(0)));
    win::Variant enabled;
    ASSERT_EQ(S_OK, a.get(DISPID_ENABLED, &enabled));
    EXPECT_EQ(VT_BOOL, enabled.type());
    EXPECT_EQ(VARIANT_FALSE, enabled.get()->boolVal);

    // Each press goes a different way: the DoClick method, BM_CLICK, the mnemonic and the mouse.
    // The mouse press must not ask for the focus either.
    a.call(DISPID_DOCLICK);
    ::SendMessageW(button(0), BM_CLICK, 0, 0);
    key(WM_SYSCHAR, 'a');
    mouse(0, WM_LBUTTONDOWN, 5, 5);
    mouse(0, WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(0, count(kA, DISPID_CLICK));
    EXPECT_EQ(0, count(kA, kWantFocus));
    Screenshot(dialog_.get(), "buttons_disabled_and_focused");
    const Picture grey(a, s.cx, s.cy);
    EXPECT_EQ(0, grey.count(text));
    EXPECT_GT(grey.count(face), s.cx * s.cy / 2);

    // Enabled again by the window, as a dialog does with EnableWindow.
    ::EnableWindow(button(0), TRUE);
    ::SendMessageW(button(0), BM_CLICK, 0, 0);
    // EnableWindow sends WM_ENABLE, which sets enabled_ again, so BM_CLICK clicks once.
    EXPECT_EQ(1, count(kA, DISPID_CLICK));
}

// Frame, face and text are palette-relative while GetPixel returns plain RGB, hence Plain.
// BackColor and the dialog's control brush differ from all three, so each sampled pixel shows its
// source.
TEST_F(ButtonTest, DrawsFlatInTheColoursItIsGiven) {
    const COLORREF frame = kPaletteRelative | RGB(200, 0, 0), face = kPaletteRelative | RGB(0, 190, 0),
                   text = kPaletteRelative | RGB(0, 0, 210), back = RGB(10, 20, 30), container = RGB(40, 80, 120);
    controlBrush_.reset(::CreateSolidBrush(container));
    win::ControlHost& a = hosts_[0];
    ASSERT_EQ(S_OK, a.put(DISPID_BACKCOLOR, Colour(back)));
    ASSERT_EQ(S_OK, a.call(kSetColor, {win::Variant(short(0)), Colour(frame), win::Variant(short(0)), win::Variant(short(0))}));
    ASSERT_EQ(S_OK, a.call(kSetColor, {win::Variant(short(3)), Colour(face), win::Variant(short(0)), win::Variant(short(0))}));
    ASSERT_EQ(S_OK, a.call(kSetCaptionLook, {win::Variant(L"&Alpha"), Colour(text), Colour(text), win::Variant(short(0)),
                                             win::Variant(short(0)), win::Variant(short(0)), win::Variant(short(0)),
                                             win::Variant(short(0))}));
    const SIZE s = size(0);
    // Three sample pixels per style: (0, 0) lies outside the rounded corner, the middle of the top
    // row lies on the frame line, and (3, mid-height) lies inside the frame. The first button
    // neither has the focus nor is hot here, so style 1 shows no frame.
    const struct {
        short style;
        COLORREF corner, top, inside;  // the rounded corner, the middle of the top edge, inside the left edge
    } cases[] = {
        {0, back, frame, face},
        {1, back, face, face},  // framed only under the pointer or with the focus
        {2, container, frame, container},  // on the brush the dialog gives its controls
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        ASSERT_EQ(S_OK, a.put(kStyle, win::Variant(c.style)));
        const Picture p(a, s.cx, s.cy);
        EXPECT_EQ(Plain(c.corner), p.at(0, 0));
        EXPECT_EQ(Plain(c.top), p.at(s.cx / 2, 0));
        EXPECT_EQ(Plain(c.inside), p.at(3, s.cy / 2));
        EXPECT_GT(p.count(Plain(text)), 10);
    }

    // The focus rectangle lies 3 pixels inside, only while the button has the focus.
    ASSERT_EQ(S_OK, a.put(kStyle, win::Variant(short(0))));
    // Counts the pixels of row 3, from 6 in on each side, that differ from the face. The dotted
    // focus rectangle must change more than a third of those cx - 12 pixels.
    auto dotted = [&](const Picture& p) {
        int n = 0;
        for (int x = 6; x < s.cx - 6; ++x) n += p.at(x, 3) != Plain(face);
        return n;
    };
    ::SetFocus(button(1));
    EXPECT_EQ(0, dotted(Picture(a, s.cx, s.cy)));
    ::SetFocus(button(0));
    EXPECT_GT(dotted(Picture(a, s.cx, s.cy)), (s.cx - 12) / 3);

    // Under the pointer: the face under the pointer, until the pointer leaves.
    const COLORREF hotFace = kPaletteRelative | RGB(0, 120, 240);
    // Colour number 4 is the face under the pointer; once set, it is used as given.
    ASSERT_EQ(S_OK, a.call(kSetColor, {win::Variant(short(4)), Colour(hotFace), win::Variant(short(0)), win::Variant(short(0))}));
    mouse(0, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(Plain(hotFace), Picture(a, s.cx, s.cy).at(3, s.cy / 2));
    mouse(0, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Plain(face), Picture(a, s.cx, s.cy).at(3, s.cy / 2));

    // Pressed: a darker face.
    mouse(0, WM_LBUTTONDOWN, 5, 5);
    // The face RGB(0, 190, 0) darkened 15 percent toward black has green 162, which is below 190
    // but above 0.
    const COLORREF pressed = Picture(a, s.cx, s.cy).at(3, s.cy / 2);
    EXPECT_LT(GetGValue(pressed), GetGValue(face));
    EXPECT_GT(GetGValue(pressed), 0);
    // Releasing off the button ends the press without a click and releases the capture.
    mouse(0, WM_LBUTTONUP, -20, -20);
}

// Returns TRUE only for WM_INITDIALOG, so the dialog manager sets the first focus; every other
// message is left to the default handling.
INT_PTR CALLBACK QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// kmtray's templates from the resource module, every placeholder replaced by
// its real control, the buttons set up as kmtray sets them up.
TEST(TrayTemplates, EveryPlaceholderTakesItsRealControl) {
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    ASSERT_TRUE(RegisterTrayWindowClass());
    win::Module trayr(::LoadLibraryA(g_trayrPath.c_str()));
    ASSERT_TRUE(trayr) << g_trayrPath;
    ::LoadLibraryW(L"comctl32.dll");
    win::ComPtr<IFontDisp> bold = MakeFont(L"MS Shell Dlg", true);

    struct Case {
        int dialog;
        std::vector<int> buttons;
        const char* shot;
    };
    const Case cases[] = {
        {IDD_TRAY,
         {IDC_BTN_SCAN, IDC_BTN_OPTIONS, IDC_BTN_START_BACKUP, IDC_BTN_ABOUT_BACKUP, IDC_BTN_DETAILS,
          IDC_BTN_FIND_PRODUCT},
         "tray_dialog"},
        {IDD_LAUNCH, {IDC_LAUNCH_BUTTON}, "launch_dialog"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        win::Window dialog(::CreateDialogParamW(trayr.get(), MAKEINTRESOURCEW(c.dialog), nullptr, &QuietProc, 0));
        ASSERT_TRUE(dialog);
        // Hosts are held by unique_ptr so each keeps its address while the vector grows.
        std::vector<std::unique_ptr<win::ControlHost>> hosts;
        // Swaps the placeholder with this id for a hosted control of clsid. It checks that the
        // control takes the same id and the same screen rectangle, and returns the placeholder's
        // caption.
        auto place = [&](int id, REFCLSID clsid) {
            HWND placeholder = ::GetDlgItem(dialog.get(), id);
            RECT before;
            ::GetWindowRect(placeholder, &before);
            wchar_t caption[64] = {};
            ::GetWindowTextW(placeholder, caption, 64);
            hosts.push_back(std::make_unique<win::ControlHost>());
            win::ControlHost& host = *hosts.back();
            EXPECT_EQ(S_OK, host.createInDialog(dialog.get(), id, clsid)) << id;
            HWND control = ::GetDlgItem(dialog.get(), id);
            EXPECT_EQ(host.window(), control) << id;
            RECT after;
            ::GetWindowRect(control, &after);
            EXPECT_TRUE(::EqualRect(&before, &after)) << id;
            return std::wstring(caption);
        };
        for (int id : c.buttons) {
            // Each button keeps its placeholder's caption, which must not be empty. It is then set
            // up in kmtray's order: ResetLook, the caption, SetCaptionLook in palette-relative
            // blue with zeros for the rest, and the bold font.
            const std::wstring caption = place(id, CLSID_BtnEnh);
            EXPECT_FALSE(caption.empty()) << id;
            win::ControlHost& host = *hosts.back();
            const win::Variant blue = Colour(kPaletteRelative | RGB(0, 64, 128)), zero(short(0));
            EXPECT_EQ(S_OK, host.call(kResetLook));
            EXPECT_EQ(S_OK, host.put(DISPID_CAPTION, win::Variant(caption.c_str())));
            EXPECT_EQ(S_OK, host.call(kSetCaptionLook,
                                      {win::Variant(caption.c_str()), blue, blue, zero, zero, zero, zero, zero}));
            EXPECT_EQ(S_OK, host.put(kFont, Dispatch(bold.get())));
        }
        if (c.dialog == IDD_TRAY) {
            CLSID graph, banner;
            ASSERT_EQ(S_OK, ::CLSIDFromProgID(L"GRAPH.GraphCtrl.1", &graph));
            ASSERT_EQ(S_OK, ::CLSIDFromProgID(L"GIFREEL.GifreelCtrl.1", &banner));
            place(IDC_GRAPH, graph);
            hosts.back()->putLong(1, 35);
            place(IDC_BANNER, banner);
            // What kmtray shows for a drive, for the screenshot.
            const std::pair<int, const wchar_t*> texts[] = {
                {IDC_TEXT_DRIVE, L"Drive C:"}, {IDC_TEXT_STATUS, L"35% of the files on this drive are not backed up."},
                {IDC_TEXT_PROTECTED, L"12,480 files"}, {IDC_SIZE_PROTECTED, L"(3.4 GB)"},
                {IDC_TEXT_UNPROTECTED, L"6,720 files"}, {IDC_SIZE_UNPROTECTED, L"(812.5 MB)"}};
            for (const auto& t : texts) ::SetDlgItemTextW(dialog.get(), t.first, t.second);
        }
        ::ShowWindow(dialog.get(), SW_SHOW);
        // The queue is drained so the new controls paint before the screenshot.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
        Screenshot(dialog.get(), c.shot);
        // Each host is destroyed before its dialog goes out of scope.
        for (auto& h : hosts) h->destroy();
    }
    ::OleUninitialize();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // After InitGoogleTest has removed its own flags, exactly one argument must be left: the
    // resource module's path.
    if (argc != 2) {
        std::fprintf(stderr, "usage: btn_enh_test TRAYR_DLL\n");
        return 2;
    }
    g_trayrPath = argv[1];
    return RUN_ALL_TESTS();
}
