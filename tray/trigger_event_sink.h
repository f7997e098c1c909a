// The tray's end of the engine's events. Every event becomes a message sent
// to the tray dialog, so the handling runs on the dialog's thread; End comes
// on the engine's worker thread, and the send carries it across.
#pragma once
#include <windows.h>

#include <atomic>

#include "win32/event_sink.h"

namespace kmtray {

constexpr UINT WM_TRAY_DRIVE_DONE = 0x600;  // wParam: group complete; lParam: the handle as ANSI text
constexpr UINT WM_TRAY_PROGRESS = 0x601;    // wParam: per mille; lParam: the handle as ANSI text
constexpr UINT WM_TRAY_ADVICE = 0x602;      // lParam: the advice flags gathered since the last one

class CTriggerEventSink final : public win::EventSink {
public:
    explicit CTriggerEventSink(HWND notifyWindow);
    // A sink on the heap with one reference for the caller; it frees itself
    // when its last reference goes, so an event still being delivered keeps it.
    static CTriggerEventSink* Create(HWND notifyWindow);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) Release() override;

    // A new connection's events go to notifyWindow, from a clear state;
    // detach() drops whatever still comes after the connection ended.
    void attach(HWND notifyWindow);
    void detach() { notify_ = nullptr; }

    bool reportAdvice() const { return reportAdvice_; }
    void setReportAdvice(bool report) { reportAdvice_ = report; }
    // Flags of the Advise events not yet passed on.
    long pendingAdviceFlags() const { return adviceFlags_; }

protected:
    void onEvent(DISPID id, WORD flags, const DISPPARAMS& params) override;

private:
    std::atomic<HWND> notify_;
    bool freeOnLastRelease_ = false;
    std::atomic<bool> reportAdvice_{true};
    // Advise ORs into it on the dialog's thread while End takes and clears
    // it on the worker: one atomic exchange, so no flag is lost between them.
    std::atomic<long> adviceFlags_{0};
};

}  // namespace kmtray
