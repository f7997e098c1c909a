/*
 * Turns the engine's dispatch events into messages sent to the tray dialog's window. onEvent reads
 * each event's arguments through LongArgument and TextArgument, sends Done and Progress at once,
 * and gathers Advise flags in an atomic until an End event passes them on in one message. Create
 * makes a heap sink that Release deletes at its last reference.
 */
#include "tray/trigger_event_sink.h"

#include <string>

#include "raredaro.h"
#include "raredaro/trigger_events.h"

namespace kmtray {

namespace {

// {94348FF6-A802-11D3-B223-00C04F68FC09}: the events' earlier interface, still asked for by name.
const IID kEarlierEventsIid = {0x94348FF6, 0xA802, 0x11D3, {0xB2, 0x23, 0x00, 0xC0, 0x4F, 0x68, 0xFC, 0x09}};
constexpr long kGroupDone = 0x2000A001;

// A missing argument, or one that will not convert to a 32-bit integer, gives 0, so callers that
// OR or compare it need no extra test.
long LongArgument(const DISPPARAMS& params, UINT i) {
    if (i >= params.cArgs) return 0;
    VARIANT v;
    ::VariantInit(&v);
    if (FAILED(::VariantChangeType(&v, const_cast<VARIANT*>(&win::EventSink::argument(params, i)), 0, VT_I4)))
        return 0;
    return v.lVal;
}

// The handle as ANSI text (a GUID in registry form: plain ASCII).
std::string TextArgument(const DISPPARAMS& params, UINT i) {
    if (i >= params.cArgs) return std::string();
    const VARIANT& v = win::EventSink::argument(params, i);
    if (v.vt != VT_BSTR || !v.bstrVal) return std::string();
    const int wide = static_cast<int>(::SysStringLen(v.bstrVal));
    // The first call only measures; the length is passed explicitly, so no terminator is counted
    // and an empty BSTR gives n 0 and an empty string.
    const int n = ::WideCharToMultiByte(CP_ACP, 0, v.bstrVal, wide, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_ACP, 0, v.bstrVal, wide, &text[0], n, nullptr, nullptr);
    return text;
}

}  // namespace

CTriggerEventSink::CTriggerEventSink(HWND notifyWindow)
    : win::EventSink(DIID__IOKMTriggerEvents), notify_(notifyWindow) {}

CTriggerEventSink* CTriggerEventSink::Create(HWND notifyWindow) {
    auto* sink = new CTriggerEventSink(notifyWindow);
    // Only sinks made here are deleted by Release; one constructed elsewhere keeps its own
    // lifetime.
    sink->freeOnLastRelease_ = true;
    sink->AddRef();
    return sink;
}

STDMETHODIMP_(ULONG) CTriggerEventSink::Release() {
    const ULONG left = win::EventSink::Release();
    if (left == 0 && freeOnLastRelease_) delete this;
    return left;
}

void CTriggerEventSink::attach(HWND notifyWindow) {
    reportAdvice_ = true;
    adviceFlags_ = 0;
    notify_ = notifyWindow;
}

STDMETHODIMP CTriggerEventSink::QueryInterface(REFIID iid, void** out) {
    // Answers the earlier interface's IID with the IDispatch pointer and adds the reference a
    // successful query owes; a null out goes to the base class.
    if (out && iid == kEarlierEventsIid) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return win::EventSink::QueryInterface(iid, out);
}

void CTriggerEventSink::onEvent(DISPID id, WORD, const DISPPARAMS& params) {
    switch (id) {
        case raredaro::kTEAdvise:
            adviceFlags_.fetch_or(LongArgument(params, 3));
            break;
        case raredaro::kTEDone: {
            // SendMessageW waits until the dialog has handled the message, so the pointer to
            // handle's text stays valid throughout; wParam is 1 only when argument 1 equals
            // kGroupDone.
            const std::string handle = TextArgument(params, 0);
            ::SendMessageW(notify_, WM_TRAY_DRIVE_DONE, LongArgument(params, 1) == kGroupDone ? 1 : 0,
                           reinterpret_cast<LPARAM>(handle.c_str()));
            break;
        }
        case raredaro::kTEProgress: {
            // The value and the handle let the dialog tell when a walk reached its end.
            const std::string handle = TextArgument(params, 0);
            ::SendMessageW(notify_, WM_TRAY_PROGRESS, static_cast<WPARAM>(LongArgument(params, 1)),
                           reinterpret_cast<LPARAM>(handle.c_str()));
            // A progress event turns reporting back on, so the next End passes the flags on even
            // after setReportAdvice(false).
            reportAdvice_ = true;
            break;
        }
        case raredaro::kTEEnd:
            // exchange(0) takes and clears the flags in one step, so an Advise arriving meanwhile
            // goes into the next report.
            if (reportAdvice_) ::SendMessageW(notify_, WM_TRAY_ADVICE, 0, adviceFlags_.exchange(0));
            break;
    }
}

}  // namespace kmtray
