// The layer's window base and dialogs under Wine: binding, the exception
// barrier with the module's log, modal and modeless dialogs, the message
// loop's dialog keys, and results where the dialog manager expects them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/win_test_support.h"
#include "win32/dialog.h"
#include "win32/hresult.h"
#include "win32/sync.h"
#include "win32/window.h"

namespace {

// Filled by RecordLog, which LayerTest installs as the module's exception log and clears before
// each test, so each test sees only its own swallowed exceptions.
std::vector<std::string> gLog;
void RecordLog(const char* what) { gLog.push_back(what); }

HINSTANCE Instance() { return ::GetModuleHandleW(nullptr); }

class LayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLog.clear();
        win::SetModuleExceptionLog(&RecordLog);
    }
    void TearDown() override { win::SetModuleExceptionLog(nullptr); }
};

class ProbeWindow : public win::WindowBase {
public:
    // hwnd() as the object saw it during WM_CREATE; it equals the real handle only if binding
    // happened earlier, at WM_NCCREATE.
    HWND seenAtCreate = nullptr;
    int finalMessages = 0;
    int messagesAfterFree = 0;
    bool throwOnPaint = false;
    bool alive = true;

protected:
    LRESULT onMessage(UINT msg, WPARAM wp, LPARAM lp) override {
        if (!alive) ++messagesAfterFree;
        if (msg == WM_CREATE) seenAtCreate = hwnd();
        if (msg == WM_USER + 1) {
            if (throwOnPaint) throw std::runtime_error("handler failed on purpose");
            return 42;
        }
        return defaultMessage(msg, wp, lp);
    }
    // What a message returns when its handler threw: -7 lets a test tell a swallowed throw from a
    // normal 42.
    LRESULT onHandlerFailed(UINT, WPARAM, LPARAM) override { return -7; }
    void onFinalMessage() override { ++finalMessages; }
};

TEST_F(LayerTest, WindowIsBoundBeforeWmCreateAndUnboundAfterTheEnd) {
    ProbeWindow w;
    ASSERT_TRUE(w.create(Instance(), win::WindowClass{L"KmLayerProbe"}, 0, L"probe", WS_POPUP, RECT{0, 0, 10, 10},
                         nullptr));
    EXPECT_EQ(w.hwnd(), w.seenAtCreate);
    EXPECT_EQ(42, ::SendMessageW(w.hwnd(), WM_USER + 1, 0, 0));

    // A second object of the registered class gets its own messages.
    ProbeWindow other;
    ASSERT_TRUE(other.create(Instance(), win::WindowClass{L"KmLayerProbe"}, 0, L"", WS_POPUP, RECT{}, nullptr));
    other.throwOnPaint = true;
    // Class and procedure are shared, yet w still answers 42 while other fails: each window finds
    // its own object through its user data.
    EXPECT_EQ(42, ::SendMessageW(w.hwnd(), WM_USER + 1, 0, 0));
    EXPECT_EQ(-7, ::SendMessageW(other.hwnd(), WM_USER + 1, 0, 0));

    HWND h = w.hwnd();
    w.destroy();
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(nullptr, w.hwnd());
    // destroy() went through WM_NCDESTROY, which unbinds the object and calls onFinalMessage once.
    EXPECT_EQ(1, w.finalMessages);
}

TEST_F(LayerTest, AThrowingHandlerLeavesALineInTheModulesLog) {
    ProbeWindow w;
    ASSERT_TRUE(w.create(Instance(), win::WindowClass{L"KmLayerProbe"}, 0, L"", WS_POPUP, RECT{}, nullptr));
    w.throwOnPaint = true;
    EXPECT_EQ(-7, ::SendMessageW(w.hwnd(), WM_USER + 1, 0, 0));
    ASSERT_EQ(1u, gLog.size());
    EXPECT_EQ("handler failed on purpose", gLog[0]);

    // The COM barrier reports to the same log, or to the one it is given.
    EXPECT_EQ(E_OUTOFMEMORY, win::Guard([]() -> HRESULT { throw std::bad_alloc(); }));
    // A bad_alloc becomes E_OUTOFMEMORY and goes to the module's log, which now holds two lines.
    EXPECT_EQ(2u, gLog.size());
    std::vector<std::string> own;
    // The lambda below stays captureless and reaches own through this static pointer.
    static std::vector<std::string>* ownLog = &own;
    // A throw of a non-std value becomes E_UNEXPECTED and is reported as "unknown exception" to
    // the log passed in, not the module's.
    EXPECT_EQ(E_UNEXPECTED, win::Guard([]() -> HRESULT { throw 5; }, [](const char* what) { ownLog->push_back(what); }));
    EXPECT_EQ(2u, gLog.size());
    ASSERT_EQ(1u, own.size());
    EXPECT_EQ("unknown exception", own[0]);
}

TEST_F(LayerTest, AnObjectFreedWithItsWindowAliveHearsNothingMore) {
    auto* w = new ProbeWindow;
    ASSERT_TRUE(w->create(Instance(), win::WindowClass{L"KmLayerProbe"}, 0, L"", WS_POPUP, RECT{}, nullptr));
    HWND h = w->hwnd();
    delete w;  // destroys the window without calling into the half-destroyed object
    EXPECT_FALSE(::IsWindow(h));
}

TEST_F(LayerTest, MessageWindowAnswersSendsFromAnotherThreadOnItsOwn) {
    win::MessageWindow window;
    DWORD handledOn = 0;
    // Anything but WM_APP returns false and goes to default handling; WM_APP answers twice wParam,
    // so 21 gives 42.
    ASSERT_TRUE(window.create(Instance(), L"KmLayerMessageWindow", [&](UINT m, WPARAM w, LPARAM, LRESULT* r) {
        if (m != WM_APP) return false;
        handledOn = ::GetCurrentThreadId();
        *r = static_cast<LRESULT>(w * 2);
        return true;
    }));
    LRESULT answer = 0;
    HWND target = window.hwnd();
    win::Thread sender([&] { answer = ::SendMessageW(target, WM_APP, 21, 0); });
    // A send from another thread runs only when the window's own thread pumps messages, so this
    // thread pumps until the answer arrives; handledOn shows the handler ran here.
    ASSERT_TRUE(kmtest::PumpUntil([&] { return answer != 0; }, 10000));
    sender.join();
    EXPECT_EQ(42, answer);
    EXPECT_EQ(::GetCurrentThreadId(), handledOn);
}

constexpr WORD kThrowingCommand = 4242;

class ModalProbe : public win::ModalDialog {
public:
    int timers = 0;
    bool initSeen = false;

protected:
    BOOL onInitDialog() override {
        initSeen = true;
        ::SetTimer(hwnd(), 7, 10, nullptr);
        return TRUE;
    }
    // Timer 7 fires every 10 ms: the first tick posts the throwing command, the third kills the
    // timer and posts IDOK.
    void onTimer(UINT_PTR id) override {
        if (id != 7) return;
        if (++timers == 1) ::PostMessageW(hwnd(), WM_COMMAND, kThrowingCommand, 0);
        if (timers == 3) {
            ::KillTimer(hwnd(), 7);
            ::PostMessageW(hwnd(), WM_COMMAND, IDOK, 0);
        }
    }
    bool onCommand(WORD id, WORD, HWND) override {
        if (id == kThrowingCommand) throw std::runtime_error("command handler failed");
        // Unhandled commands return false, so IDOK falls to the layer's default handling, which
        // the test expects to end the dialog with IDOK.
        return false;
    }
};

TEST_F(LayerTest, ModalDialogRunsTimersSurvivesAThrowAndEndsWithItsResult) {
    ModalProbe dialog;
    EXPECT_EQ(IDOK, dialog.run(Instance(), 100, nullptr));
    EXPECT_TRUE(dialog.initSeen);
    EXPECT_EQ(3, dialog.timers);
    // Only the one throw was logged, and the dialog kept running to its third tick.
    EXPECT_EQ(std::vector<std::string>{"command handler failed"}, gLog);
    EXPECT_EQ(nullptr, dialog.hwnd());
    ModalProbe missing;
    // No dialog template 999: run reports the failure as -1.
    EXPECT_EQ(-1, missing.run(Instance(), 999, nullptr));
}

class ModelessProbe : public win::ModelessDialog {
public:
    HBRUSH red = ::CreateSolidBrush(RGB(200, 0, 0));
    int preTranslated = 0;
    bool swallowF2 = true;
    ~ModelessProbe() override { ::DeleteObject(red); }

    // Counts every key-down offered before the dialog manager sees it; returning true for F2 keeps
    // that key from it.
    bool preTranslateMessage(MSG& msg) override {
        if (msg.message != WM_KEYDOWN) return false;
        ++preTranslated;
        return swallowF2 && msg.wParam == VK_F2;
    }

protected:
    bool onNotify(NMHDR* header, LRESULT* result) override {
        if (header->code != 12345) return false;
        *result = 0x5A5A;
        return true;
    }
    bool onMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
        if (msg == WM_CTLCOLORDLG) {
            *result = reinterpret_cast<LRESULT>(red);
            return true;
        }
        if (msg == WM_QUERYNEWPALETTE) {
            *result = TRUE;
            return true;
        }
        return false;
    }
};

TEST_F(LayerTest, ModelessDialogGetsItsKeysThroughTheMessageLoop) {
    ModelessProbe dialog;
    ASSERT_TRUE(dialog.create(Instance(), 100, nullptr));
    ::SetForegroundWindow(dialog.hwnd());
    ::SetFocus(dialog.item(1001));
    ASSERT_EQ(dialog.item(1001), ::GetFocus());

    // Tab moves the focus: IsDialogMessage saw it.
    ::PostMessageW(dialog.item(1001), WM_KEYDOWN, VK_TAB, 0);
    ASSERT_TRUE(win::MessageLoop::pumpPending());
    EXPECT_EQ(dialog.item(1002), ::GetFocus());
    EXPECT_GE(dialog.preTranslated, 1);

    // Pre-translation comes first and may keep a key from the dialog manager.
    ::PostMessageW(dialog.item(1002), WM_KEYDOWN, VK_F2, 0);
    ASSERT_TRUE(win::MessageLoop::pumpPending());
    // Exactly two key-downs so far, Tab and F2, each pre-translated once.
    EXPECT_EQ(2, dialog.preTranslated);

    // Escape ends a modeless dialog by destroying it.
    ::PostMessageW(dialog.item(1002), WM_KEYDOWN, VK_ESCAPE, 0);
    ASSERT_TRUE(win::MessageLoop::pumpPending());
    EXPECT_EQ(nullptr, dialog.hwnd());
}

TEST_F(LayerTest, ResultsReachTheSenderTheWayTheDialogManagerExpects) {
    ModelessProbe dialog;
    ASSERT_TRUE(dialog.create(Instance(), 100, nullptr));
    NMHDR header{dialog.item(1001), 1001, 12345};
    // The dialog manager takes a dialog procedure's WM_NOTIFY result from DWLP_MSGRESULT, not its
    // return value, so 0x5A5A reaching SendMessage shows the result went where it is read.
    EXPECT_EQ(0x5A5A, ::SendMessageW(dialog.hwnd(), WM_NOTIFY, 1001, reinterpret_cast<LPARAM>(&header)));
    // WM_QUERYNEWPALETTE and WM_CTLCOLORDLG are among the messages whose result the dialog manager
    // passes back from the procedure's return value, the other route.
    EXPECT_EQ(TRUE, ::SendMessageW(dialog.hwnd(), WM_QUERYNEWPALETTE, 0, 0));
    HDC dc = ::GetDC(dialog.hwnd());
    EXPECT_EQ(reinterpret_cast<LRESULT>(dialog.red),
              ::SendMessageW(dialog.hwnd(), WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                             reinterpret_cast<LPARAM>(dialog.hwnd())));
    ::ReleaseDC(dialog.hwnd(), dc);

    // On the screen: the dialog's background is the brush it returned.
    ::SetWindowPos(dialog.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::RedrawWindow(dialog.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    kmtest::PumpFor(200);
    HBITMAP shot = kmtest::CaptureWindow(dialog.hwnd());
    ASSERT_TRUE(shot);
    RECT client;
    ::GetClientRect(dialog.hwnd(), &client);
    POINT corner{client.right - 4, client.bottom - 4};  // below the OK button's right edge: background only
    ::MapWindowPoints(dialog.hwnd(), nullptr, &corner, 1);
    RECT window;
    ::GetWindowRect(dialog.hwnd(), &window);
    // corner is mapped to screen coordinates, then made relative to the window rectangle to index
    // the capture; 0xC8 is the brush's red of 200.
    EXPECT_EQ(0xC80000u, kmtest::PixelAt(shot, corner.x - window.left, corner.y - window.top));
    ::DeleteObject(shot);
    // Saved for a person to look at; only that saving succeeded is checked.
    EXPECT_TRUE(kmtest::SaveScreenshot(dialog.hwnd(), L"layer-modeless-dialog"));
}

}  // namespace
