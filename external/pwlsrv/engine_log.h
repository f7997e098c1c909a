// The engine's log, "pwlsrv.log" in the log folder, written when the debug
// level is above 0. Lines of level up to the debug level are kept.
#pragma once

namespace pwl {

void SetLogTarget(int level, const char* folder);
void Log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace pwl
