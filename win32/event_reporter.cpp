#include "win32/event_reporter.h"

#include <atomic>

#include "win32/diagnostic_log.h"

namespace win {

const wchar_t kEventSource[] = L"Keepmark";

WORD EventTypeOf(DWORD id) {
    switch (id >> 30) {
        case 3: return EVENTLOG_ERROR_TYPE;
        case 2: return EVENTLOG_WARNING_TYPE;
        default: return EVENTLOG_INFORMATION_TYPE;
    }
}

void SystemEventReporter::report(WORD type, DWORD id, const std::vector<std::wstring>& inserts) {
    HANDLE log = ::RegisterEventSourceW(nullptr, source_.c_str());
    if (!log) {
        failed("RegisterEventSource", id);
        return;
    }
    std::vector<LPCWSTR> strings;
    strings.reserve(inserts.size());
    for (const auto& s : inserts) strings.push_back(s.c_str());
    if (!::ReportEventW(log, type, 0, id, nullptr, static_cast<WORD>(strings.size()), 0,
                        strings.empty() ? nullptr : strings.data(), nullptr))
        failed("ReportEvent", id);
    ::DeregisterEventSource(log);
}

// Once per run: a log that fails fails every time.
void SystemEventReporter::failed(const char* call, DWORD id) noexcept {
    const DWORD error = ::GetLastError();
    if (failureLogged_.exchange(true)) return;
    const char* format = "event log: %s failed (%lu) for event %lu; later failures are not logged";
    const unsigned long code = id & 0xFFFF;
    if (DiagnosticLog* log = ModuleLog()) {
        log->write(kLogError, format, call, error, code);
        return;
    }
    // A module without a log of its own (the engine) writes to one beside the others.
    try {
        const std::string folder = UserLogFolder();
        if (folder.empty()) return;
        DiagnosticLog own(folder + "\\kmevents.log");
        own.write(kLogError, format, call, error, code);
    } catch (...) {
        // Out of memory: the line is lost, nothing else.
    }
}

namespace {

std::atomic<EventReporter*> g_reporter{nullptr};

EventReporter& SystemReporter() {
    static SystemEventReporter reporter(kEventSource);
    return reporter;
}

}  // namespace

void ReportToEventLog(DWORD id, const std::vector<std::wstring>& inserts) noexcept {
    try {
        EventReporter* reporter = g_reporter.load();
        (reporter ? *reporter : SystemReporter()).report(EventTypeOf(id), id, inserts);
    } catch (...) {
        // An event is never worth a caller's failure.
    }
}

void SetModuleEventReporter(EventReporter* reporter) { g_reporter = reporter; }

}  // namespace win
