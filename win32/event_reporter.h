// Events for the system's event log, behind one narrow seam: the product
// reports through the system's log (source "Keepmark" of the Application
// log, whose texts the package registers), tests hand in a reporter that
// records. Reporting never throws, blocks or fails a caller: a log that
// cannot be written (Wine has no event log service) leaves one line in the
// diagnostic log and nothing else.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace win {

class EventReporter {
public:
    virtual ~EventReporter() = default;
    // id: the full message id, severity bits included; type: EVENTLOG_*_TYPE.
    virtual void report(WORD type, DWORD id, const std::vector<std::wstring>& inserts) = 0;
};

// The event type a message id's severity bits stand for.
WORD EventTypeOf(DWORD id);

// The system's event log under one source. The source is registered for
// each report and let go after it: events are rare, and no handle outlives
// a module that is unloaded.
class SystemEventReporter final : public EventReporter {
public:
    explicit SystemEventReporter(const wchar_t* source) : source_(source) {}
    void report(WORD type, DWORD id, const std::vector<std::wstring>& inserts) override;

private:
    void failed(const char* call, DWORD id) noexcept;

    std::wstring source_;
    std::atomic<bool> failureLogged_{false};
};

extern const wchar_t kEventSource[];  // "Keepmark"

// Reports id through the module's reporter, its type from its severity bits.
void ReportToEventLog(DWORD id, const std::vector<std::wstring>& inserts = {}) noexcept;
// Replaces the module's reporter (the system's log under kEventSource);
// nullptr puts the system's back. For tests.
void SetModuleEventReporter(EventReporter* reporter);

}  // namespace win
