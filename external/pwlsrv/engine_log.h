// The engine's log, "pwlsrv.log" in the log folder. Lines of level up to the
// debug level are kept; at the default level 0 only kLogAlways lines are.
#pragma once

namespace pwl {

// Refused update information: an automatic run shows nothing, so the log is
// the one place it can be found, whatever the debug level.
const int kLogAlways = 0;

void SetLogTarget(int level, const char* folder);
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace pwl
