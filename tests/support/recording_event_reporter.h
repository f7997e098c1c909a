// The event-log seam's double: records every event (type, id, inserts) a
// module reports while it is installed, from any thread.
#pragma once
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "win32/event_reporter.h"
#include "win32/strings.h"
#include "win32/sync.h"

namespace kmtest {

struct ReportedEvent {
    WORD type;
    DWORD id;
    std::vector<std::wstring> inserts;
    bool operator==(const ReportedEvent& o) const { return type == o.type && id == o.id && inserts == o.inserts; }
};

// For GoogleTest's messages: "event 1001 (type 2): D:\, 100.0, 3".
inline void PrintTo(const ReportedEvent& e, std::ostream* os) {
    *os << "event " << (e.id & 0xFFFF) << " (id 0x" << std::hex << e.id << std::dec << ", type " << e.type << "):";
    for (size_t i = 0; i < e.inserts.size(); ++i) *os << (i ? ", " : " ") << win::ToNarrow(e.inserts[i]);
}

class RecordingEventReporter final : public win::EventReporter {
public:
    RecordingEventReporter() { win::SetModuleEventReporter(this); }
    ~RecordingEventReporter() override { win::SetModuleEventReporter(nullptr); }
    RecordingEventReporter(const RecordingEventReporter&) = delete;
    RecordingEventReporter& operator=(const RecordingEventReporter&) = delete;

    void report(WORD type, DWORD id, const std::vector<std::wstring>& inserts) override {
        win::ScopedLock hold(lock_);
        events_.push_back({type, id, inserts});
    }
    // What was reported since the last take, in order; the record starts afresh.
    std::vector<ReportedEvent> take() {
        win::ScopedLock hold(lock_);
        std::vector<ReportedEvent> out;
        out.swap(events_);
        return out;
    }

private:
    win::CriticalSection lock_;
    std::vector<ReportedEvent> events_;
};

}  // namespace kmtest
