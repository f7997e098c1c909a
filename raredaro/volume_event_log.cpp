/*
 * Writes a volume's threshold events and census failures to the system event log. Each report
 * first changes the volume's stored event state through ChangeEventState, which hands back the
 * bits held before; EventsForChange turns the old and new bits into the events to write, so
 * nothing is written unless the stored state moves. The counts become text inserts, and threshold
 * events also carry the threshold's text.
 */
#include "raredaro/volume_event_log.h"

#include <cstdio>

#include "kmevents.h"  // made by windmc
#include "raredaro/core/volume_events.h"
#include "raredaro/record_store.h"
#include "win32/event_reporter.h"
#include "win32/strings.h"

namespace raredaro {

namespace {

// Message ids come from the generated message file; a value outside the enum gets 0.
DWORD MessageIdOf(VolumeEvent event) {
    switch (event) {
        case VolumeEvent::OverPercent: return KM_EVENT_OVER_PERCENT;
        case VolumeEvent::OverFiles: return KM_EVENT_OVER_FILES;
        case VolumeEvent::OverMB: return KM_EVENT_OVER_MB;
        case VolumeEvent::BackUnder: return KM_EVENT_BACK_UNDER;
        case VolumeEvent::CensusFailed: return KM_EVENT_CENSUS_FAILED;
    }
    return 0;
}

// The system's text for an error, without its line break; empty when it has none.
std::wstring ErrorText(HRESULT result) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the buffer argument, hence the cast of &text and the LocalFree below.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
    if (text) ::LocalFree(text);
    // "Access is denied.\r\n" becomes "Access is denied", so the text fits inside a sentence.
    while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ' || out.back() == L'.'))
        out.pop_back();
    return out;
}

}  // namespace

void ReportVolumeFigures(const std::wstring& volume, const VolumeCounts& counts, const EngineSettings& settings) {
    std::uint32_t before = 0;
    const std::uint32_t now = OverBitsNow(counts, settings);
    // The mask holds the failure bit as well, so the stored failure bit takes what now holds for
    // it; when ChangeEventState answers false, nothing is written.
    if (!ChangeEventState(volume, kOverBits | kStateCensusFailed, now, &before)) return;
    const UnprotectedTexts figures = UnprotectedFigures(counts);
    for (VolumeEvent event : EventsForChange(before, now)) {
        std::vector<std::wstring> inserts = {volume, win::ToWide(figures.share), win::ToWide(figures.files),
                                             win::ToWide(figures.megabytes)};
        // BackUnder names no threshold, so it carries four inserts and each other event carries
        // five.
        if (event != VolumeEvent::BackUnder) inserts.push_back(win::ToWide(ThresholdText(event, settings)));
        win::ReportToEventLog(MessageIdOf(event), inserts);
    }
}

void ReportCensusFailure(const std::wstring& volume, HRESULT result) {
    std::uint32_t before = 0;
    if (!ChangeEventState(volume, kStateCensusFailed, kStateCensusFailed, &before)) return;
    if (EventsForChange(before, before | kStateCensusFailed).empty()) return;  // the streak goes on
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result));
    win::ReportToEventLog(KM_EVENT_CENSUS_FAILED, {volume, code, ErrorText(result)});
}

}  // namespace raredaro
