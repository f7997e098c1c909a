// The sink between the engine and the tray dialog: each event becomes the
// dialog's message, and End, raised on a worker while Advise events keep
// coming on the dialog's thread, passes on every flag exactly once.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "raredaro/trigger_events.h"
#include "tests/support/win_test_support.h"
#include "tray/trigger_event_sink.h"
#include "win32/bstr.h"
#include "win32/sync.h"
#include "win32/window.h"

namespace kmtray {
namespace {

struct Dialog {
    win::MessageWindow window;
    std::vector<std::string> done;
    std::vector<WPARAM> groupFlags;
    int progress = 0;
    std::vector<long> advice;
    DWORD adviceThread = 0;

    Dialog() {
        window.create(::GetModuleHandleW(nullptr), L"KmSinkTestDialog", [this](UINT m, WPARAM w, LPARAM l, LRESULT*) {
            if (m == WM_TRAY_DRIVE_DONE) {
                done.push_back(reinterpret_cast<const char*>(l));
                groupFlags.push_back(w);
            } else if (m == WM_TRAY_PROGRESS) {
                ++progress;
            } else if (m == WM_TRAY_ADVICE) {
                advice.push_back(static_cast<long>(l));
                adviceThread = ::GetCurrentThreadId();
            } else {
                return false;
            }
            return true;
        });
    }
};

HRESULT Raise(IDispatch* sink, DISPID id, std::vector<win::Variant> args) {
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(*it->get());
    DISPPARAMS p{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p, nullptr, nullptr, nullptr);
}

const wchar_t kHandle[] = L"{11111111-2222-3333-4444-555555555555}";

TEST(TriggerEventSink, EventsBecomeTheDialogsMessages) {
    Dialog dialog;
    CTriggerEventSink sink(dialog.window.hwnd());
    ASSERT_HRESULT_SUCCEEDED(Raise(&sink, raredaro::kTEDone, {win::Variant(kHandle), win::Variant(0x2000A001L)}));
    ASSERT_HRESULT_SUCCEEDED(Raise(&sink, raredaro::kTEDone, {win::Variant(kHandle), win::Variant(0L)}));
    EXPECT_EQ((std::vector<std::string>{"{11111111-2222-3333-4444-555555555555}",
                                         "{11111111-2222-3333-4444-555555555555}"}),
              dialog.done);
    EXPECT_EQ((std::vector<WPARAM>{1, 0}), dialog.groupFlags);

    // End while reportAdvice is off keeps the flags for the next End.
    sink.setReportAdvice(false);
    Raise(&sink, raredaro::kTEAdvise, {win::Variant(kHandle), win::Variant(L"{x}"), win::Variant(0L), win::Variant(2L)});
    Raise(&sink, raredaro::kTEEnd, {win::Variant(0L)});
    EXPECT_TRUE(dialog.advice.empty());
    EXPECT_EQ(2, sink.pendingAdviceFlags());
    // Progress turns reporting back on; the next End passes the flags once.
    Raise(&sink, raredaro::kTEProgress, {win::Variant(kHandle), win::Variant(static_cast<short>(500))});
    EXPECT_EQ(1, dialog.progress);
    Raise(&sink, raredaro::kTEAdvise, {win::Variant(kHandle), win::Variant(L"{x}"), win::Variant(0L), win::Variant(4L)});
    Raise(&sink, raredaro::kTEEnd, {win::Variant(1L)});  // the event's own flags are not used
    Raise(&sink, raredaro::kTEEnd, {win::Variant(0L)});
    EXPECT_EQ((std::vector<long>{6, 0}), dialog.advice);

    IDispatch* earlier = nullptr;
    const IID kEarlier = {0x94348FF6, 0xA802, 0x11D3, {0xB2, 0x23, 0x00, 0xC0, 0x4F, 0x68, 0xFC, 0x09}};
    ASSERT_HRESULT_SUCCEEDED(sink.QueryInterface(kEarlier, reinterpret_cast<void**>(&earlier)));
    earlier->Release();
}

TEST(TriggerEventSink, EndOnAWorkerTakesEveryAdviseFlagExactlyOnce) {
    Dialog dialog;
    CTriggerEventSink sink(dialog.window.hwnd());
    std::atomic<bool> stop{false};
    std::atomic<int> ends{0};
    win::Thread worker([&] {
        while (!stop) {
            Raise(&sink, raredaro::kTEEnd, {win::Variant(0L)});
            ++ends;
        }
    });
    constexpr int kRounds = 200;
    int perBit[31] = {};
    size_t seen = 0;
    long total = 0;
    auto tally = [&] {
        for (; seen < dialog.advice.size(); ++seen)
            for (int bit = 0; bit < 31; ++bit)
                if (dialog.advice[seen] & (1L << bit)) {
                    ++perBit[bit];
                    ++total;
                }
    };
    for (int round = 0; round < kRounds; ++round) {
        for (int bit = 0; bit < 31; ++bit) {
            Raise(&sink, raredaro::kTEAdvise,
                  {win::Variant(kHandle), win::Variant(L"{x}"), win::Variant(0L), win::Variant(1L << bit)});
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);  // lets End's send in
        }
        // Every flag of the round reaches the dialog, with this End or a later one; a lost one never does.
        ASSERT_TRUE(kmtest::PumpUntil([&] {
            tally();
            return total >= 31L * (round + 1);
        }, 10000)) << "round " << round;
    }
    stop = true;
    // The worker may be inside a send: keep answering until it ends.
    ASSERT_TRUE(kmtest::PumpUntil([&] { return worker.join(0); }, 10000));
    tally();
    for (int bit = 0; bit < 31; ++bit) EXPECT_EQ(kRounds, perBit[bit]) << "bit " << bit;  // none twice
    EXPECT_GT(ends.load(), 0);
    EXPECT_EQ(::GetCurrentThreadId(), dialog.adviceThread);
}

}  // namespace
}  // namespace kmtray
