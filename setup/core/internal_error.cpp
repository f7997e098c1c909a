/*
 * Holds the installed reporter and the stored owner window in process-wide atomics;
 * RaiseInternalError reads both at the moment it reports.
 */
#include "setup/core/internal_error.h"

#include <atomic>

namespace {

std::atomic<InternalErrorReporter*> g_reporter{nullptr};
std::atomic<void*> g_owner{nullptr};

}  // namespace

InternalErrorReporter* SetInternalErrorReporter(InternalErrorReporter* reporter) {
    return g_reporter.exchange(reporter);
}

void RaiseInternalError(unsigned location, std::uint32_t hr, void* owner) {
    if (location == 0 && hr == 0) {
        g_owner = owner;
        return;
    }
    // Only the low 16 bits are kept; for example, location 0x10006 is reported and thrown as 6.
    const auto where = static_cast<std::uint16_t>(location & 0xFFFF);
    if (InternalErrorReporter* reporter = g_reporter.load()) reporter->ReportInternalError(where, hr, g_owner.load());
    throw InternalError{where, hr};
}
