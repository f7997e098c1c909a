#include "external/pwlsrv/engine_log.h"

#include <cstdarg>
#include <memory>
#include <string>

#include "win32/diagnostic_log.h"
#include "win32/sync.h"

namespace pwl {

namespace {

// Lines of level n are written at debug level n and above; the layer's log
// adds the time, the ids and the size cap.
win::CriticalSection g_lock;
std::unique_ptr<win::DiagnosticLog> g_log;

}  // namespace

void SetLogTarget(int level, const char* folder) {
    win::ScopedLock hold(g_lock);
    if (folder && *folder)
        g_log.reset(new win::DiagnosticLog(std::string(folder) + "\\pwlsrv.log", level));
    else
        g_log.reset();
}

void Log(int level, const char* format, ...) {
    win::ScopedLock hold(g_lock);
    if (!g_log) return;
    va_list args;
    va_start(args, format);
    g_log->writeV(level, format, args);
    va_end(args);
}

}  // namespace pwl
