// The diagnostic log: one text file per program and user, a line per entry
// with the local time, process and thread ids and a level letter, e.g.
//   2026-12-13 15:20:01.123 [pid 1234 tid 5678] E window handler: bad index
// Errors are always written; higher levels only up to the log's level, which
// the environment variable "KEEPMARK_LOG" can raise for a run (a number, or
// "verbose" for every level). At the cap the file becomes <name>.1 (one
// older copy, the previous one dropped) and a new file starts. Processes
// writing one file share a named mutex, so each line is written whole and
// rotation happens once, whoever writes.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <string>

#include "win32/handle.h"

namespace win {

enum LogLevel : int { kLogError = 0, kLogWarning = 1, kLogInfo = 2, kLogVerbose = 3 };

class DiagnosticLog {
public:
    static const unsigned long kDefaultCap = 1024 * 1024;

    // A log at path (the folder is made when missing); level: the highest
    // level written besides what KEEPMARK_LOG asks for.
    explicit DiagnosticLog(const std::string& path, int level = kLogError, unsigned long capBytes = kDefaultCap);
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    const std::string& path() const { return path_; }
    bool enabled(int level) const { return level <= level_; }
    // False when the line was not written (level off, or the file could not
    // be written); a log never throws.
    bool write(int level, const char* format, ...) noexcept __attribute__((format(printf, 3, 4)));
    bool writeV(int level, const char* format, va_list args) noexcept;

private:
    bool append(const std::string& line) noexcept;

    std::string path_;
    int level_;
    unsigned long cap_;
    Handle mutex_;
};

// The level KEEPMARK_LOG asks for: -1 when unset or unreadable.
int LogLevelFromEnvironment();

// The user's folder for Keepmark's logs: %LOCALAPPDATA%\Orvane\Keepmark, else
// %APPDATA%\Orvane\Keepmark (Windows XP has no local application data variable).
std::string UserLogFolder();

// Makes log the module's log: what the layer's barriers swallow is written
// to it as an error. nullptr removes it.
void InstallModuleLog(DiagnosticLog* log);
// The module's log (nullptr when none is installed).
DiagnosticLog* ModuleLog();

}  // namespace win
